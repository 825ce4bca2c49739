// SPDX-License-Identifier: MIT
// FlySat's satellite pages.
//
// One wide table holds the whole position. Its header row names the columns
// "Provider Name / Channel Name" and "SID / Encryption / ONID-TID"; after it
// come, per transponder, a transponder row and the channel rows. Several row
// spans on these pages are wrong, so rows are told apart by their cells, not
// laid out:
// - a transponder row has ten cells, the second the frequency and
//   polarisation ("10719 V"); its fourth names a package or a provider, or a
//   channel when its eighth starts with a SID;
// - a channel row has five cells: the name, web links, the video PID, the
//   audio PIDs, and the SID cell.
// A SID cell starts with one SID per line, then the encryption and the
// ONID-TID ("318-11000", which is no SID); between them, the video system
// and the CA systems, a line each. The name is the name cell's first
// line as shown, and its SIDs are all that channel's; but a name cell of as
// many lines as there are SIDs lists one channel per line, in the SIDs'
// order; a radio's name keeps the
// page's "-R-" before it, so that the report tells radio from TV.

#include <algorithm>
#include <string>
#include <vector>

#include "page/page_readings.h"
#include "page/page_tables.h"

namespace core {

namespace {

constexpr size_t kTransponderCells = 10;
constexpr size_t kChannelCells = 5;

// The header names the channel column "Provider Name" over "Channel Name"
// (in 2019 "Channel Name" alone) and the SID column "SID" over
// "Encryption" (in 2019 "SID Code").
bool is_header_row(const std::vector<const GumboNode*>& cells) {
  bool names = false, sids = false;
  for (const GumboNode* cell : cells) {
    const std::vector<std::string> lines = shown_lines(cell);
    if (lines.empty()) continue;
    names = names || std::find(lines.begin(), lines.end(), "Channel Name") !=
                         lines.end();
    sids = sids || lines[0] == "SID Code" ||
           (lines.size() >= 2 && lines[0] == "SID" && lines[1] == "Encryption");
  }
  return names && sids;
}

// "10719 V", "12015 H": a frequency in MHz and a polarisation.
bool is_frequency(std::string_view text) {
  const size_t space = text.find(' ');
  if (space == std::string_view::npos || space == 0 ||
      text.size() != space + 2) {
    return false;
  }
  for (size_t i = 0; i < space; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return std::string_view("HVLR").find(text[space + 1]) !=
         std::string_view::npos;
}

void store_row(ChannelRows& rows, const GumboNode* name_cell,
               const GumboNode* sid_cell, const std::string& transponder) {
  const std::vector<std::string> names = shown_lines(name_cell);
  if (names.empty()) return;
  std::vector<std::string> lines = shown_lines(sid_cell);
  const std::vector<uint16_t> sids = leading_sids(lines);
  // After the SIDs, the video system, then the CA systems; the ONID-TID
  // ("318-11000") starts with a digit.
  ChannelRow details;
  details.transponder = transponder;
  for (size_t i = sids.size() + 1; i < lines.size(); ++i) {
    if (lines[i][0] < '0' || lines[i][0] > '9') {
      add_encryption(std::move(lines[i]), details);
    }
  }
  for (size_t i = 0; i < sids.size(); ++i) {
    ChannelRow row = details;
    row.name = listed_name(names, sids.size(), i);
    store_channel(rows, sids[i], std::move(row));
  }
}

}  // namespace

ChannelRows read_flysat_page(const std::vector<const GumboNode*>& tables) {
  ChannelRows rows;
  for (const GumboNode* table : tables) {
    bool after_header = false;
    std::string transponder;
    for (const GumboNode* row : own_rows(table)) {
      // The header names all ten columns.
      if (!after_header && own_cell_count(row) != kTransponderCells) continue;
      const std::vector<const GumboNode*> cells = own_cells(row);
      if (!after_header) {
        after_header = is_header_row(cells);
      } else if (cells.size() == kTransponderCells &&
                 is_frequency(first_shown_line(cells[1]))) {
        transponder = first_shown_line(cells[1]);
        store_row(rows, cells[3], cells[7], transponder);
      } else if (cells.size() == kChannelCells) {
        store_row(rows, cells[0], cells[4], transponder);
      }
    }
  }
  return rows;
}

}  // namespace core
