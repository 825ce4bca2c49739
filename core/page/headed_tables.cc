// SPDX-License-Identifier: MIT
// Any site's tables, read by their headers: a header row that names a SID
// column ("SID", "SID Code", "Service ID") and a channel-name column
// ("Channel Name", "Channel", "Name", "Provider Name / Channel Name"), and
// below it rows whose cells stand in those columns once the table is laid
// out with its spans. Site layouts move; their headers' words stay.
//
// A header cell names its column by any of its lines, so that FlySat's
// "Provider Name" over "Channel Name" names the channel column. A SID cell
// may list several SIDs, one a line; a name cell of as many lines lists one
// channel each, as on FlySat. A later header row of the same table names
// the columns afresh.

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "page/page_readings.h"
#include "page/page_tables.h"

namespace core {

namespace {

// The words as English, German, French, Italian, Polish, Russian and Turkish
// pages head the columns, their ASCII letters in lower case.
constexpr std::array<std::string_view, 8> kSidWords = {
    "sid",
    "sid code",
    "sid-code",
    "service id",
    "service-id",
    "serviceid",
    "sid / encryption / onid-tid",
    "sid/encryption/onid-tid"};
constexpr std::array<std::string_view, 18> kNameWords = {
    "channel name",
    "channel",
    "name",
    "provider name / channel name",
    "provider name/channel name",
    "channel name / provider",
    "sender",
    "sendername",
    "kanal",
    "chaîne",
    "canale",
    "nazwa",
    "nazwa kanału",
    "канал",
    "Канал",
    "название",
    "Название",
    "kanal adı"};

// "line" in lower case (ASCII letters only: the words' other letters are
// written as the pages write them), without a trailing ":".
std::string header_word(std::string_view line) {
  std::string word;
  for (const char c : trim(line)) word += ascii_lower(c);
  if (!word.empty() && word.back() == ':') word.pop_back();
  return std::string(trim(word));
}

// Whether the text of "cell" holds "sid" or "service" in any case: every
// SID word does, and few cells of other rows, so that a row is asked for its
// lines only when it may be a header. "pending" is the walk's room, reused
// from cell to cell.
bool mentions_sid(const GumboNode* cell,
                  std::vector<const GumboNode*>& pending) {
  pending.assign(1, cell);
  while (!pending.empty()) {
    const GumboNode* node = pending.back();
    pending.pop_back();
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_CDATA) {
      for (const char* s = std::strpbrk(node->v.text.text, "sS"); s != nullptr;
           s = std::strpbrk(s + 1, "sS")) {
        const auto follows = [s](std::string_view word) {
          for (size_t i = 0; i < word.size(); ++i) {
            if (ascii_lower(s[1 + i]) != word[i]) return false;
          }
          return true;
        };
        // The text ends in a zero byte, which matches no letter.
        if (follows("id") || follows("ervice")) return true;
      }
    } else if (node->type == GUMBO_NODE_ELEMENT &&
               (node == cell || node->v.element.tag != GUMBO_TAG_TABLE)) {
      // A nested table's text is its own cells', as in shown_lines.
      const GumboVector& children = node->v.element.children;
      for (unsigned i = 0; i < children.length; ++i) {
        pending.push_back(static_cast<const GumboNode*>(children.data[i]));
      }
    }
  }
  return false;
}

template <size_t kSize>
bool cell_says(const GumboNode* cell,
               const std::array<std::string_view, kSize>& words) {
  for (const std::string& line : shown_lines(cell)) {
    const std::string word = header_word(line);
    if (std::find(words.begin(), words.end(), word) != words.end()) {
      return true;
    }
  }
  return false;
}

struct Columns {
  size_t sid = kNoColumn, name = kNoColumn;
};

// The columns a header row names, where it names both.
std::optional<Columns> header_columns(
    const std::vector<const GumboNode*>& cells,
    const std::vector<size_t>& starts, std::vector<const GumboNode*>& pending) {
  Columns columns;
  for (size_t i = 0; i < cells.size() && columns.sid == kNoColumn; ++i) {
    if (starts[i] != kNoColumn && mentions_sid(cells[i], pending) &&
        cell_says(cells[i], kSidWords)) {
      columns.sid = starts[i];
    }
  }
  if (columns.sid == kNoColumn) return std::nullopt;
  for (size_t i = 0; i < cells.size() && columns.name == kNoColumn; ++i) {
    if (starts[i] != kNoColumn && starts[i] != columns.sid &&
        cell_says(cells[i], kNameWords)) {
      columns.name = starts[i];
    }
  }
  if (columns.name == kNoColumn) return std::nullopt;
  return columns;
}

// Stores the channels of a row's cells, and tells whether its SID cell
// starts with a SID: a row that does is no header.
bool store_cells(ChannelRows& rows, const GumboNode* name_cell,
                 const GumboNode* sid_cell) {
  const std::vector<uint16_t> sids = leading_sids(shown_lines(sid_cell));
  if (sids.empty()) return false;
  const std::vector<std::string> names = shown_lines(name_cell);
  for (size_t i = 0; i < sids.size() && !names.empty(); ++i) {
    // Program number 0 stands for the network table, never for a channel;
    // pages write it for a SID nobody knows.
    if (sids[i] != 0) {
      store_channel(rows, sids[i],
                    row_named(listed_name(names, sids.size(), i)));
    }
  }
  return true;
}

}  // namespace

ChannelRows read_headed_tables(const std::vector<const GumboNode*>& tables) {
  ChannelRows rows;
  std::vector<const GumboNode*> pending;
  for (const GumboNode* table : tables) {
    // Laid out from the first header row on: the rows before it are read
    // for nothing else, and a span across a header row is none a page
    // gives.
    std::optional<RowLayout> layout;
    std::optional<Columns> columns;
    for (const GumboNode* row : own_rows(table)) {
      const std::vector<const GumboNode*> cells = own_cells(row);
      if (!layout) {
        if (std::none_of(cells.begin(), cells.end(),
                         [&](const GumboNode* cell) {
                           return mentions_sid(cell, pending);
                         })) {
          continue;
        }
        layout.emplace();
      }
      const std::vector<size_t>& starts = layout->place(cells);
      if (columns) {
        const GumboNode* sid_cell = cell_in(cells, starts, columns->sid);
        const GumboNode* name_cell = cell_in(cells, starts, columns->name);
        if (sid_cell != nullptr && name_cell != nullptr &&
            store_cells(rows, name_cell, sid_cell)) {
          continue;
        }
      }
      if (std::optional<Columns> named =
              header_columns(cells, starts, pending)) {
        columns = named;
      } else if (!columns) {
        layout.reset();
      }
    }
  }
  return rows;
}

}  // namespace core
