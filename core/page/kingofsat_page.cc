// SPDX-License-Identifier: MIT
// KingOfSat's satellite, package and transponder pages.
//
// Each transponder is a "table.frq" of its own, followed by a "table.fl" of
// its channels, one row each: the name in the row's "td.ch", the SID in its
// "td.s". The name is the cell's first line as shown, the link's text; the
// link's "title" (the broadcast name) is an attribute and never shown, and
// the grey note that may follow the name stands on a line of its own.
// Header rows use the same classes, with words where the SID stands, so
// they give no SID. A row's "td.cr" names its CA systems, or "FTA", and its
// "td.bq" its packages; the transponder is the last "table.frq" before it.

#include <string>

#include "page/page_readings.h"
#include "page/page_tables.h"

namespace core {

namespace {

// A "table.frq" row's frequency and polarisation, its first two cells of
// class "bld" ("10719.25", "V"); the header row has none.
std::string transponder_of(const GumboNode* frq_table) {
  std::string transponder;
  for (const GumboNode* row : own_rows(frq_table)) {
    size_t bold = 0;
    for (const GumboNode* cell : own_cells(row)) {
      if (!has_class(cell, "bld") || bold == 2) continue;
      if (bold++ == 1) transponder += ' ';
      transponder += first_shown_line(cell);
    }
  }
  return transponder;
}

// The row's encryption ("td.cr", one system a line, or "FTA") and packages
// ("td.bq", one a line), from a cell of class list "classes".
void read_details(const GumboNode* cell, std::string_view classes,
                  ChannelRow& row) {
  if (lists_class(classes, "cr")) {
    for (std::string& line : shown_lines(cell)) {
      add_encryption(std::move(line), row);
    }
  } else if (lists_class(classes, "bq")) {
    row.packages = shown_lines(cell);
  }
}

}  // namespace

ChannelRows read_kingofsat_page(const std::vector<const GumboNode*>& tables) {
  ChannelRows rows;
  std::string transponder;
  for (const GumboNode* table : tables) {
    if (has_class(table, "frq")) {
      if (std::string read = transponder_of(table); !read.empty()) {
        transponder = std::move(read);
      }
      continue;
    }
    if (!has_class(table, "fl")) continue;
    for (const GumboNode* row : own_rows(table)) {
      const GumboNode* name_cell = nullptr;
      const GumboNode* sid_cell = nullptr;
      ChannelRow channel;
      for (const GumboNode* cell : own_cells(row)) {
        const std::optional<std::string_view> classes =
            attribute(cell, "class");
        if (!classes) continue;
        if (name_cell == nullptr && lists_class(*classes, "ch")) {
          name_cell = cell;
        }
        if (sid_cell == nullptr && lists_class(*classes, "s")) sid_cell = cell;
        read_details(cell, *classes, channel);
      }
      if (name_cell == nullptr || sid_cell == nullptr) continue;
      if (const std::optional<uint16_t> sid =
              page_sid(first_shown_line(sid_cell))) {
        channel.name = first_shown_line(name_cell);
        channel.transponder = transponder;
        store_channel(rows, *sid, std::move(channel));
      }
    }
  }
  return rows;
}

}  // namespace core
