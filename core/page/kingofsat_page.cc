// SPDX-License-Identifier: MIT
// KingOfSat's satellite, package and transponder pages.
//
// Each transponder is a "table.frq" of its own, followed by a "table.fl" of
// its channels, one row each: the name in the row's "td.ch", the SID in its
// "td.s". The name is the cell's first line as shown, the link's text; the
// link's "title" (the broadcast name) is an attribute and never shown, and
// the grey note that may follow the name stands on a line of its own.
// Header rows use the same classes, with words where the SID stands, so
// they give no SID.

#include <string>

#include "page/page_readings.h"
#include "page/page_tables.h"

namespace core {

SidMap read_kingofsat_page(const std::vector<const GumboNode*>& tables) {
  SidMap sid_map;
  for (const GumboNode* table : tables) {
    if (!has_class(table, "fl")) continue;
    for (const GumboNode* row : own_rows(table)) {
      const GumboNode* name_cell = nullptr;
      const GumboNode* sid_cell = nullptr;
      for (const GumboNode* cell : own_cells(row)) {
        if (name_cell == nullptr && has_class(cell, "ch")) name_cell = cell;
        if (sid_cell == nullptr && has_class(cell, "s")) sid_cell = cell;
      }
      if (name_cell == nullptr || sid_cell == nullptr) continue;
      if (const std::optional<uint16_t> sid =
              page_sid(first_shown_line(sid_cell))) {
        store_channel(sid_map, *sid, first_shown_line(name_cell));
      }
    }
  }
  return sid_map;
}

}  // namespace core
