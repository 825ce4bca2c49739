// SPDX-License-Identifier: MIT
// LyngSat's satellite pages, and the frequency (mux) pages that share their
// table.
//
// The channels stand in the page's 720-wide content tables. Laid out with
// their row and column spans, every row is ten columns:
//   0 colour bar, 1 frequency and beam, 2 logo, 3 provider or channel name,
//   4 icons, 5 system and encryption, 6 SID (or, in a transponder's first
//   row, the symbol rate with the SID below it), 7 VPID, 8 ONID-TID and
//   audio, 9 source.
// The header row, first or after the title row, says "SID" in column 6 in
// the dark green font that every SID of the table uses; the rows after it are
// channels when column 6 holds a number in that font: a channel row's own
// "&nbsp;4409", or a transponder's first row's
// "22000-2/3<br>8PSK<br><font>13410</font> - 4110". Rows of seven cells come in
// two shapes (a channel, or a logo cell followed by one); the layout puts both
// in their columns. Provider rows, whose column 6 is the symbol rate alone, and
// the ONID-TID values, which use the same font in column 8, give no SID. The
// name is column 3's first line as shown, qualifiers such as "(Senegal)"
// included. Column 1 starts a transponder ("10727 H").

#include <algorithm>
#include <optional>
#include <string>

#include "base/text.h"
#include "page/html_document.h"
#include "page/page_readings.h"
#include "page/page_tables.h"
#include "page/page_text.h"

namespace core {

namespace {

constexpr size_t kFrequencyColumn = 1;
constexpr size_t kNameColumn = 3;
constexpr size_t kIconsColumn = 4;
constexpr size_t kSystemColumn = 5;
constexpr size_t kSidColumn = 6;
// The header is the table's first row or the one after its title row.
constexpr size_t kHeaderRowsAtMost = 2;

bool is_sid_font(const GumboNode* node) {
  if (!is_element(node, GUMBO_TAG_FONT)) return false;
  constexpr std::string_view kSidColor = "darkgreen";
  const std::optional<std::string_view> color = attribute(node, "color");
  return color && std::equal(color->begin(), color->end(), kSidColor.begin(),
                             kSidColor.end(), [](char a, char b) {
                               return ascii_lower(a) == b;
                             });
}

// The text of the first SID font in "cell", if there is one.
std::optional<std::string> sid_font_text(const GumboNode* cell) {
  std::optional<std::string> text;
  walk_tree(
      cell,
      [&](const GumboNode* node) {
        if (text || (is_element(node, GUMBO_TAG_TABLE) && node != cell)) {
          return false;
        }
        if (is_sid_font(node)) {
          text = first_shown_line(node);
          return false;
        }
        return node->type == GUMBO_NODE_ELEMENT;
      },
      [](const GumboNode*) {});
  return text;
}

// Column 5's words for a video system: "MPEG-4/HD", "HEVC/UHD 4K",
// "DVB-S2".
bool is_video_system(std::string_view line) {
  return line.find('/') != std::string_view::npos || line.starts_with("MPEG") ||
         line.starts_with("HEVC") || line.starts_with("DVB");
}

// A channel row: column 4's icons mark a free channel ("LyngSat Free TV"),
// and column 5 names the video system, where it is known, and the CA
// systems, a line each.
ChannelRow channel_row(const std::vector<const GumboNode*>& cells,
                       const std::vector<size_t>& starts,
                       const GumboNode* name_cell,
                       const std::string& transponder) {
  ChannelRow row = row_named(first_shown_line(name_cell));
  if (const GumboNode* icons = cell_in(cells, starts, kIconsColumn)) {
    row.free_to_air = titled_element(icons, "LyngSat Free TV") != nullptr;
  }
  if (const GumboNode* system = cell_in(cells, starts, kSystemColumn)) {
    for (std::string& line : shown_lines(system)) {
      if (!is_video_system(line)) add_encryption(std::move(line), row);
    }
  }
  row.transponder = transponder;
  return row;
}

}  // namespace

ChannelRows read_lyngsat_page(const std::vector<const GumboNode*>& tables) {
  ChannelRows channels;
  for (const GumboNode* table : tables) {
    if (!is_channel_table(table)) continue;
    const std::vector<const GumboNode*> rows = own_rows(table);
    RowLayout layout;
    bool after_header = false;
    std::string transponder;
    for (size_t i = 0; i < rows.size(); ++i) {
      // The header comes after at most the table's title row (on every
      // page of the development set it is the second row); a table without
      // it is none of LyngSat's channel tables.
      if (!after_header && i == kHeaderRowsAtMost) break;
      const std::vector<const GumboNode*> cells = own_cells(rows[i]);
      const std::vector<size_t>& starts = layout.place(cells);
      if (const GumboNode* frequency = cell_in(cells, starts, kFrequencyColumn);
          frequency != nullptr && after_header) {
        transponder = first_shown_line(frequency);
      }
      const GumboNode* sid_cell = cell_in(cells, starts, kSidColumn);
      if (sid_cell == nullptr) continue;
      const std::optional<std::string> sid_text = sid_font_text(sid_cell);
      if (!sid_text) continue;
      if (*sid_text == "SID") {
        after_header = true;
        continue;
      }
      const GumboNode* name_cell = cell_in(cells, starts, kNameColumn);
      const std::optional<uint16_t> sid = page_sid(*sid_text);
      if (!after_header || name_cell == nullptr || !sid) continue;
      store_channel(channels, *sid,
                    channel_row(cells, starts, name_cell, transponder));
    }
  }
  return channels;
}

}  // namespace core
