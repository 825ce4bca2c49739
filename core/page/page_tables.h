// SPDX-License-Identifier: MIT
// The tables of a parsed page as a browser lays them out: each table's own
// rows and each row's own cells, the text of a cell as it is shown, and the
// helpers the readings of each site's own layout share.

#ifndef PELMORA_CORE_PAGE_PAGE_TABLES_H_
#define PELMORA_CORE_PAGE_PAGE_TABLES_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gumbo.h>

#include "processing.h"

namespace core {

// Every table of the tree at "root" in document order, outside templates,
// which are never shown.
std::vector<const GumboNode*> page_tables(const GumboNode* root);

// The rows of "table" itself, in order: its "tr" children and those of its
// row groups ("thead", "tbody", "tfoot"), where the parser puts every row;
// a nested table's rows are its own.
std::vector<const GumboNode*> own_rows(const GumboNode* table);

// The "td" and "th" cells of "row", its children.
std::vector<const GumboNode*> own_cells(const GumboNode* row);
size_t own_cell_count(const GumboNode* row);

// The text of "node" as a browser shows it, one text per line: a line ends
// at each "br" and where a "div" or "p" starts; runs of white space become
// one space and each line is trimmed; empty lines are dropped. Comments,
// scripts, styles, templates and nested tables are left out, so that each
// node of a page is read once per cell it is shown in.
std::vector<std::string> shown_lines(const GumboNode* node);

// The first of shown_lines, or "".
std::string first_shown_line(const GumboNode* node);

// The rows of a table laid out with their row and column spans, as browsers
// do, one row at a time in the table's order.
inline constexpr size_t kNoColumn = static_cast<size_t>(-1);
class RowLayout {
 public:
  // The column each of a row's "cells" starts in; a cell past the 1000th
  // column gets kNoColumn. Valid until the next call.
  const std::vector<size_t>& place(const std::vector<const GumboNode*>& cells);

 private:
  std::vector<uint32_t> taken_;  // per column: the rows it is still taken for
  std::vector<size_t> starts_;
};

// The cell of "cells" that starts in "column" as "starts" (from
// RowLayout::place) has them, or nullptr.
const GumboNode* cell_in(const std::vector<const GumboNode*>& cells,
                         const std::vector<size_t>& starts, size_t column);

// The value of attribute "name" of element "node", or nothing.
std::optional<std::string_view> attribute(const GumboNode* node,
                                          const char* name);

// The first element in "node" (or "node" itself) whose title attribute is
// "title", in document order, or nullptr; nested tables are left out, as in
// shown_lines.
const GumboNode* titled_element(const GumboNode* node, std::string_view title);

// Whether the class attribute of "node" lists "name".
bool has_class(const GumboNode* node, std::string_view name);

// Whether "classes", a class attribute's value, lists "name".
bool lists_class(std::string_view classes, std::string_view name);

// Whether "node" is an element with tag "tag".
bool is_element(const GumboNode* node, GumboTag tag);

// The SID a page writes as "text": a decimal number of 1-5 digits, possibly
// padded with white space, no-break spaces included, up to 65535.
std::optional<uint16_t> page_sid(std::string_view text);

// The SIDs "lines" start with, one a line as page_sid reads them, up to the
// first line that is none.
std::vector<uint16_t> leading_sids(const std::vector<std::string>& lines);

// Of a row whose SID cell lists "sids" SIDs, the name of the channel of the
// "i"th from the lines "names" (not empty) of its name cell: a row of as
// many names as SIDs, more than one, lists one channel a line in the SIDs'
// order; otherwise its SIDs are all the first name's.
inline const std::string& listed_name(const std::vector<std::string>& names,
                                      size_t sids, size_t i) {
  return names[sids > 1 && names.size() == sids ? i : 0];
}

// A row of the channel "name", of nothing else known yet.
inline ChannelRow row_named(std::string name) {
  ChannelRow row;
  row.name = std::move(name);
  return row;
}

// Adds "row" to the rows of "sid", its name made through splitMixedName;
// a row without a name is none.
void store_channel(ChannelRows& rows, uint16_t sid, ChannelRow row);

// Notes "line", a page's word for a row's encryption, in "row": "FTA" (as
// the sites write free-to-air) or the name of a CA system.
void add_encryption(std::string line, ChannelRow& row);

// The map the rows give: each SID's last row's name, keyed as SidMap keys.
SidMap map_of(const ChannelRows& rows);

}  // namespace core

#endif  // PELMORA_CORE_PAGE_PAGE_TABLES_H_
