// SPDX-License-Identifier: MIT
// SatBeams' channel lists.
//
// One grid, "table#channel_grid", holds every transponder: a group row that
// describes the transponder, then a header row of "th" cells naming the
// columns ("Channel", "SID", ...), then one row of "td" cells per channel,
// whose cells stand in the header's columns. The name is the "Channel"
// cell's first line as shown (some names hold tabs, shown as spaces); SID 0
// stands for a SID nobody knows and gives no channel. Group rows have fewer
// cells than the SID's column and are skipped.

#include <string>
#include <vector>

#include "page/page_readings.h"
#include "page/page_tables.h"

namespace core {

SidMap read_satbeams_page(const std::vector<const GumboNode*>& tables) {
  SidMap sid_map;
  for (const GumboNode* table : tables) {
    const std::optional<std::string_view> id = attribute(table, "id");
    if (!id || *id != "channel_grid") continue;
    // The columns of the last header row; kNoColumn before one names them.
    size_t name_column = kNoColumn, sid_column = kNoColumn;
    for (const GumboNode* row : own_rows(table)) {
      const std::vector<const GumboNode*> cells = own_cells(row);
      if (!cells.empty() && is_element(cells[0], GUMBO_TAG_TH)) {
        name_column = sid_column = kNoColumn;
        for (size_t i = cells.size(); i > 0; --i) {
          const std::string word = first_shown_line(cells[i - 1]);
          if (word == "Channel") name_column = i - 1;
          if (word == "SID") sid_column = i - 1;
        }
        continue;
      }
      // kNoColumn is past every row's cells.
      if (cells.size() <= name_column || cells.size() <= sid_column) continue;
      const std::optional<uint16_t> sid =
          page_sid(first_shown_line(cells[sid_column]));
      if (!sid || *sid == 0) continue;
      store_channel(sid_map, *sid, first_shown_line(cells[name_column]));
    }
  }
  return sid_map;
}

}  // namespace core
