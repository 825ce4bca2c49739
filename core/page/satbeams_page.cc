// SPDX-License-Identifier: MIT
// SatBeams' channel lists.
//
// One grid, "table#channel_grid", holds every transponder: a group row that
// describes the transponder, then a header row of "th" cells naming the
// columns ("Channel", "SID", ...), then one row of "td" cells per channel,
// whose cells stand in the header's columns. The name is the "Channel"
// cell's first line as shown (some names hold tabs, shown as spaces); SID 0
// stands for a SID nobody knows and gives no channel. Group rows have fewer
// cells than the SID's column; they give the transponder ("Freq." and
// "Pol." in titled elements). The "Encryption" column names a row's CA
// systems, one a line, or "FTA", and "Package" its packages.

#include <string>
#include <vector>

#include "page/page_readings.h"
#include "page/page_tables.h"

namespace core {

namespace {

// The first line shown in the element of "row" titled "title", or "".
std::string titled_line(const GumboNode* row, std::string_view title) {
  const GumboNode* element = titled_element(row, title);
  return element == nullptr ? std::string() : first_shown_line(element);
}

// A group row's transponder: "10719 V".
std::string transponder_of(const GumboNode* group_row) {
  const std::string frequency = titled_line(group_row, "Freq.");
  if (frequency.empty()) return {};
  return frequency + " " + titled_line(group_row, "Pol.");
}

// The columns of a header row's words.
struct Columns {
  size_t name = kNoColumn, sid = kNoColumn, encryption = kNoColumn,
         package = kNoColumn;
};

Columns columns_of(const std::vector<const GumboNode*>& header) {
  Columns columns;
  for (size_t i = header.size(); i > 0; --i) {
    const std::string word = first_shown_line(header[i - 1]);
    if (word == "Channel") columns.name = i - 1;
    if (word == "SID") columns.sid = i - 1;
    if (word == "Encryption") columns.encryption = i - 1;
    if (word == "Package") columns.package = i - 1;
  }
  return columns;
}

}  // namespace

ChannelRows read_satbeams_page(const std::vector<const GumboNode*>& tables) {
  ChannelRows rows;
  for (const GumboNode* table : tables) {
    const std::optional<std::string_view> id = attribute(table, "id");
    if (!id || *id != "channel_grid") continue;
    // The columns of the last header row; kNoColumn before one names them.
    Columns columns;
    std::string transponder;
    for (const GumboNode* row : own_rows(table)) {
      const std::vector<const GumboNode*> cells = own_cells(row);
      if (!cells.empty() && is_element(cells[0], GUMBO_TAG_TH)) {
        columns = columns_of(cells);
        continue;
      }
      // kNoColumn is past every row's cells.
      if (cells.size() <= columns.name || cells.size() <= columns.sid) {
        if (std::string read = transponder_of(row); !read.empty()) {
          transponder = std::move(read);
        }
        continue;
      }
      const std::optional<uint16_t> sid =
          page_sid(first_shown_line(cells[columns.sid]));
      if (!sid || *sid == 0) continue;
      ChannelRow channel = row_named(first_shown_line(cells[columns.name]));
      if (columns.encryption < cells.size()) {
        for (std::string& line : shown_lines(cells[columns.encryption])) {
          add_encryption(std::move(line), channel);
        }
      }
      if (columns.package < cells.size()) {
        channel.packages = shown_lines(cells[columns.package]);
      }
      channel.transponder = transponder;
      store_channel(rows, *sid, std::move(channel));
    }
  }
  return rows;
}

}  // namespace core
