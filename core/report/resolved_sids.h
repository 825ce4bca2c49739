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
  std::string_view channel;  // "" when the page names none, or an empty one
};

struct ResolvedSids {
  std::vector<std::vector<ResolvedSid>>
      by_reader;  // as Entries::distinct_sids_by_reader
  Stats stats;
};

// Entries::distinct_sids_by_reader with each SID's channel for its reader,
// and the counts of the detailed report. The views point into the page of
// "channels".
ResolvedSids resolve_sids(const Entries& entries,
                          const ReaderChannels& channels);

}  // namespace core

#endif  // PELMORA_CORE_REPORT_RESOLVED_SIDS_H_
