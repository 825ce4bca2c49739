// SPDX-License-Identifier: MIT
// How often each (reader, SID) pair was asked under each CAID, and the CAID
// each was asked under most: what the entries and the answers both count
// for the SIDs a page shares between channels.

#ifndef PELMORA_CORE_LOG_CAID_COUNTS_H_
#define PELMORA_CORE_LOG_CAID_COUNTS_H_

#include <cstdint>
#include <unordered_map>

#include "base/count_table.h"
#include "processing.h"

namespace core {

// By caid_key: a pair's key (pair_key, or its index in a scanner's table)
// and the CAID. For the SIDs a page gives several channels, a few in a
// hundred, so that the others cost nothing.
using CaidCounts = CountTable;
inline uint64_t caid_key(uint64_t pair, uint16_t caid) {
  return pair << 16 | caid;
}

// For each pair of "counts", the CAID it was counted under most often, of
// two as often the lower.
inline PairCaids most_asked_caids(const CaidCounts& counts) {
  std::unordered_map<uint64_t, uint64_t> most;
  PairCaids best;
  counts.for_each([&](uint64_t key, uint64_t count) {
    const uint64_t pair = key >> 16;
    const uint16_t caid = static_cast<uint16_t>(key);
    uint64_t& most_count = most[pair];
    const auto [it, added] = best.try_emplace(pair, caid);
    if (added || count > most_count ||
        (count == most_count && caid < it->second)) {
      it->second = caid;
      most_count = count;
    }
  });
  return best;
}

}  // namespace core

#endif  // PELMORA_CORE_LOG_CAID_COUNTS_H_
