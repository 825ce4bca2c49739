// SPDX-License-Identifier: MIT
// Each reader's distinct SIDs with their channel names: what the detailed
// report and the JSON report both show, counted once for both.

#ifndef PELMORA_CORE_REPORT_RESOLVED_SIDS_H_
#define PELMORA_CORE_REPORT_RESOLVED_SIDS_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "processing.h"

namespace core {

struct ResolvedSid {
  uint16_t sid;
  std::string_view channel;  // "" when the map names none, or an empty one
};

struct ResolvedSids {
  std::vector<std::vector<ResolvedSid>>
      by_reader;  // as Entries::distinct_sids_by_reader
  Stats stats;
};

// Entries::distinct_sids_by_reader with each SID's channel looked up by its
// decimal form, and the counts of the detailed report. The views point into
// "sid_map".
ResolvedSids resolve_sids(const Entries& entries, const SidMap& sid_map);

}  // namespace core

#endif  // PELMORA_CORE_REPORT_RESOLVED_SIDS_H_
