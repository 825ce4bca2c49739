// SPDX-License-Identifier: MIT
// The tables of a parsed page, laid out as a browser shows them.

#include "page/page_tables.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>

#include "base/text.h"
#include "page/html_document.h"
#include "page/page_text.h"

namespace core {

namespace {

// HTML's own limits on the spans.
constexpr size_t kMaxColumns = 1000;
constexpr uint32_t kMaxColumnSpan = 1000;
constexpr uint32_t kMaxRowSpan = 65534;

// A span attribute as HTML reads it: its leading digits, 1 when it has none
// or is 0, at most "limit".
uint32_t span_of(const GumboNode* cell, const char* name, uint32_t limit) {
  const std::optional<std::string_view> value = attribute(cell, name);
  // A missing attribute means a span of 1, the same as one without leading digits: "x" and "-3"
  // stop the loop below at once.
  if (!value) return 1;
  const std::string_view text = trim(*value);
  uint64_t span = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    // Capping after each digit keeps the product small however many digits follow: with a limit of
    // 1000, "99999" goes 9, 99, 999, 1000, 1000.
    span = std::min<uint64_t>(span * 10 + (c - '0'), limit);
  }
  return span == 0 ? 1 : static_cast<uint32_t>(span);
}

// Collects the lines of shown_lines.
class LineCollector {
 public:
  void add_text(std::string_view piece) {
    // The view may point into restored_, which the next piece overwrites, so its characters are
    // copied into line_ before this returns.
    add_characters(restore_raw_characters(piece, restored_));
  }

  // Dropping the pending space here is what trims the end of a line, and skipping an empty line_
  // is why two breaks in a row give no empty text. The clear after the move puts line_ back into a
  // known state.
  void end_line() {
    if (!line_.empty()) lines_.push_back(std::move(line_));
    line_.clear();
    space_pending_ = false;
  }

  // The last line has no break after it, so it must be ended here or it would be lost.
  std::vector<std::string> take() {
    end_line();
    return std::move(lines_);
  }

 private:
  // White space is only remembered, and written as one space when a visible character follows on a
  // line that already has text. Since the flag outlives the call, "Sport " and "HD" from two text
  // nodes join as "Sport HD", while "  a  b " gives "a b".
  void add_characters(std::string_view text) {
    while (!text.empty()) {
      // Printable ASCII other than the space, most of a name, is copied a
      // run at a time.
      size_t run = 0;
      while (run < text.size() && text[run] > ' ' && text[run] < 0x7F) ++run;
      if (run > 0) {
        if (space_pending_ && !line_.empty()) line_ += ' ';
        space_pending_ = false;
        line_.append(text.substr(0, run));
        text.remove_prefix(run);
        continue;
      }
      // An empty run means that the text starts with a space, a control character or a byte
      // outside ASCII; white space beyond ASCII, such as the no-break space, is caught here.
      if (const size_t space = space_length(text)) {
        space_pending_ = true;
        text.remove_prefix(space);
        continue;
      }
      // At least one byte is taken even when no sequence length is found, or the loop would never
      // end. Control characters that are not white space pass through here as visible text.
      const size_t length = std::max<size_t>(utf8_sequence_length(text), 1);
      if (space_pending_ && !line_.empty()) line_ += ' ';
      space_pending_ = false;
      line_.append(text.substr(0, length));
      text.remove_prefix(length);
    }
  }

  std::string restored_;  // reused, so that a piece costs no allocation
  std::string line_;
  bool space_pending_ = false;
  std::vector<std::string> lines_;
};

}  // namespace

std::vector<const GumboNode*> page_tables(const GumboNode* root) {
  std::vector<const GumboNode*> tables;
  // Only elements are walked: text holds no table.
  std::vector<const GumboNode*> pending{root};
  // The explicit stack keeps deeply nested pages from using up the call stack. "root" must be a
  // document or an element, as its children are read from one of those two union members.
  while (!pending.empty()) {
    const GumboNode* node = pending.back();
    pending.pop_back();
    const GumboVector* children = &node->v.element.children;
    if (node->type == GUMBO_NODE_DOCUMENT) {
      children = &node->v.document.children;
    } else if (node->v.element.tag == GUMBO_TAG_TABLE) {
      // The walk goes on into the table's children, so nested tables are listed too, after the
      // table that holds them.
      tables.push_back(node);
    }
    // Pushed last to first, the children are popped first to last, which gives document order.
    // Counting down to 1 and using i - 1 keeps the unsigned index from wrapping.
    for (unsigned i = children->length; i > 0; --i) {
      const auto* child = static_cast<const GumboNode*>(children->data[i - 1]);
      // Gumbo gives a template its own node type, so this test also leaves out templates and
      // whatever they hold.
      if (child->type == GUMBO_NODE_ELEMENT) pending.push_back(child);
    }
  }
  return tables;
}

namespace {

// The children of "node" that are HTML elements with one of "tags".
template <typename Visit>
void for_each_child(const GumboNode* node, std::initializer_list<GumboTag> tags,
                    Visit visit) {
  const GumboVector& children = node->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    const auto* child = static_cast<const GumboNode*>(children.data[i]);
    // The type must be tested first, as v.element is valid only for elements. The namespace test
    // leaves out SVG and MathML elements.
    if (child->type != GUMBO_NODE_ELEMENT ||
        child->v.element.tag_namespace != GUMBO_NAMESPACE_HTML) {
      continue;
    }
    for (GumboTag tag : tags) {
      if (child->v.element.tag == tag) visit(child);
    }
  }
}

}  // namespace

std::vector<const GumboNode*> own_rows(const GumboNode* table) {
  std::vector<const GumboNode*> rows;
  const auto add_row = [&](const GumboNode* row) { rows.push_back(row); };
  for_each_child(
      table, {GUMBO_TAG_TR, GUMBO_TAG_THEAD, GUMBO_TAG_TBODY, GUMBO_TAG_TFOOT},
      [&](const GumboNode* child) {
        // Direct rows and row groups are handled in one pass, so rows keep their source order; a
        // "tfoot" written before the "tbody" stays before it.
        if (child->v.element.tag == GUMBO_TAG_TR) {
          rows.push_back(child);
        } else {
          for_each_child(child, {GUMBO_TAG_TR}, add_row);
        }
      });
  return rows;
}

std::vector<const GumboNode*> own_cells(const GumboNode* row) {
  std::vector<const GumboNode*> cells;
  // One allocation: a row's children are mostly its cells.
  cells.reserve(row->v.element.children.length);
  for_each_child(row, {GUMBO_TAG_TD, GUMBO_TAG_TH},
                 [&](const GumboNode* cell) { cells.push_back(cell); });
  return cells;
}

size_t own_cell_count(const GumboNode* row) {
  size_t count = 0;
  for_each_child(row, {GUMBO_TAG_TD, GUMBO_TAG_TH},
                 [&](const GumboNode*) { ++count; });
  return count;
}

std::vector<std::string> shown_lines(const GumboNode* node) {
  LineCollector collector;
  // The first callback's result says whether to go into the node's children, so returning false
  // drops everything below it.
  walk_tree(
      node,
      [&](const GumboNode* child) {
        switch (child->type) {
          case GUMBO_NODE_TEXT:
          case GUMBO_NODE_CDATA:
          case GUMBO_NODE_WHITESPACE:
            collector.add_text(child->v.text.text);
            return false;
          case GUMBO_NODE_ELEMENT:
            break;
          case GUMBO_NODE_DOCUMENT:
            return true;
          default:  // comments and templates
            return false;
        }
        switch (child->v.element.tag) {
          case GUMBO_TAG_SCRIPT:
          case GUMBO_TAG_STYLE:
            return false;
          case GUMBO_TAG_TABLE:
            // "node" may itself be a table and is then read; one further down is skipped without
            // ending the line, so "a", a table and "c" give "ac".
            return child == node;
          case GUMBO_TAG_BR:
          case GUMBO_TAG_DIV:
          case GUMBO_TAG_P:
            // Only the start of these elements ends a line, not their end: "<div>a</div>b" gives
            // "ab".
            collector.end_line();
            return true;
          default:
            return true;
        }
      },
      [](const GumboNode*) {});
  return collector.take();
}

std::string first_shown_line(const GumboNode* node) {
  std::vector<std::string> lines = shown_lines(node);
  return lines.empty() ? std::string() : std::move(lines.front());
}

const std::vector<size_t>& RowLayout::place(
    const std::vector<const GumboNode*>& cells) {
  // starts_ is refilled for each row, while taken_ carries the row spans from one call to the
  // next. A table therefore needs its own RowLayout and its rows passed in order, without gaps.
  starts_.clear();
  size_t column = 0;
  for (const GumboNode* cell : cells) {
    while (column < taken_.size() && taken_[column] > 0) ++column;
    // A cell without a column still gets an entry, so that starts_ and "cells" keep matching
    // indices; its spans are not recorded.
    if (column >= kMaxColumns) {
      starts_.push_back(kNoColumn);
      continue;
    }
    const uint32_t rows = span_of(cell, "rowspan", kMaxRowSpan);
    // Both spans are at least 1 and "column" is below the limit, so "end" is past "column" and the
    // cell takes at least one column.
    const size_t end = std::min<size_t>(
        column + span_of(cell, "colspan", kMaxColumnSpan), kMaxColumns);
    if (taken_.size() < end) taken_.resize(end, 0);
    std::fill(taken_.begin() + column, taken_.begin() + end, rows);
    starts_.push_back(column);
    column = end;
  }
  // The row just placed is used up. Subtracting the comparison, 1 or 0, keeps free columns from
  // wrapping below 0. Cells of rowspan 3, colspan 2 and rowspan 2 leave 3, 1, 1, 2 taken, then 2,
  // 0, 0, 1, so the next row's first cell starts in column 1.
  for (uint32_t& rows : taken_) rows -= rows > 0;
  return starts_;
}

const GumboNode* cell_in(const std::vector<const GumboNode*>& cells,
                         const std::vector<size_t>& starts, size_t column) {
  for (size_t i = 0; i < starts.size(); ++i) {
    // Only the starting column matches: a column covered by the rest of a colspan, or by a cell
    // from a row above, gives nullptr.
    if (starts[i] == column) return cells[i];
  }
  return nullptr;
}

std::optional<std::string_view> attribute(const GumboNode* node,
                                          const char* name) {
  const GumboAttribute* found =
      gumbo_get_attribute(&node->v.element.attributes, name);
  if (found == nullptr) return std::nullopt;
  // The view points into the parsed tree and must not outlive it. An attribute without a value
  // gives an empty view, which differs from nothing.
  return std::string_view(found->value);
}

bool has_class(const GumboNode* node, std::string_view name) {
  const std::optional<std::string_view> classes = attribute(node, "class");
  return classes && lists_class(*classes, name);
}

bool lists_class(std::string_view classes, std::string_view name) {
  const auto is_space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
  };
  // A hit inside a longer class is passed over and the search goes on: for "fl" in "flag fl" the
  // hit at 0 is followed by "a", the one at 5 counts.
  for (size_t at = classes.find(name); at != std::string_view::npos;
       at = classes.find(name, at + 1)) {
    const size_t end = at + name.size();
    if ((at == 0 || is_space(classes[at - 1])) &&
        (end == classes.size() || is_space(classes[end]))) {
      return true;
    }
  }
  return false;
}

bool is_element(const GumboNode* node, GumboTag tag) {
  return node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == tag;
}

std::optional<uint16_t> page_sid(std::string_view text) {
  text = trim(text);
  // The length is checked before the value, so "00001" is 1 but "000001" is none, and five digits
  // always fit the 32-bit value.
  if (text.empty() || text.size() > 5) return std::nullopt;
  uint32_t value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is no digit, so the end must be checked to refuse
  // "1 2". It accepts no plus sign, and no minus for an unsigned type.
  if (error != std::errc() || end != text.data() + text.size() ||
      value > 0xFFFF) {
    return std::nullopt;
  }
  return static_cast<uint16_t>(value);
}

std::vector<uint16_t> leading_sids(const std::vector<std::string>& lines) {
  std::vector<uint16_t> sids;
  for (const std::string& line : lines) {
    const std::optional<uint16_t> sid = page_sid(line);
    if (!sid) break;
    sids.push_back(*sid);
  }
  return sids;
}

void store_channel(ChannelRows& rows, uint16_t sid, ChannelRow row) {
  // Returning before rows[sid] is touched keeps a SID with only nameless rows out of the map, so
  // each entry made here has at least one row, as map_of needs.
  if (row.name.empty()) return;
  row.name = splitMixedName(row.name);
  rows[sid].push_back(std::move(row));
}

const GumboNode* titled_element(const GumboNode* node, std::string_view title) {
  const GumboNode* found = nullptr;
  // After the first match the walk itself is not stopped; the test of "found" refuses each later
  // node, so the first in document order stays.
  walk_tree(
      node,
      [&](const GumboNode* n) {
        // A nested table's elements are its own cells', as in shown_lines.
        if (found != nullptr || n->type != GUMBO_NODE_ELEMENT ||
            (n != node && n->v.element.tag == GUMBO_TAG_TABLE)) {
          return false;
        }
        const std::optional<std::string_view> t = attribute(n, "title");
        if (t && *t == title) {
          found = n;
          return false;
        }
        return true;
      },
      [](const GumboNode*) {});
  return found;
}

void add_encryption(std::string line, ChannelRow& row) {
  // The match is exact, so any other non-empty word is stored as a CA system. An empty line
  // changes nothing.
  if (line == "FTA") {
    row.free_to_air = true;
  } else if (!line.empty()) {
    row.ca_systems.push_back(std::move(line));
  }
}

SidMap map_of(const ChannelRows& rows) {
  SidMap sid_map;
  for (const auto& [sid, sid_rows] : rows) {
    // The key is written without leading zeros, so a SID shown as "00001" is found under "1".
    // back() requires that no SID has an empty list.
    sid_map.emplace(std::to_string(sid), sid_rows.back().name);
  }
  return sid_map;
}

}  // namespace core
