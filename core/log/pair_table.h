// SPDX-License-Identifier: MIT
// The answer scan's counts: the tally of one (reader, SID) pair, and the
// open-addressing table that finds each pair's tally in one probe.

#ifndef PELMORA_CORE_LOG_PAIR_TABLE_H_
#define PELMORA_CORE_LOG_PAIR_TABLE_H_

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "base/bits.h"
#include "log/answer.h"
#include "processing.h"

namespace core {

// a + b, or the largest value when that does not fit: a total of times
// stays at the top rather than wrap round.
inline uint64_t saturating_add(uint64_t a, uint64_t b) {
  const uint64_t sum = a + b;
  return sum < b ? std::numeric_limits<uint64_t>::max() : sum;
}

// An answer's counts while the log is read: one cache line, the answers
// by status (their sum is the answers) and the found answers' times.
struct alignas(64) Tally {
  std::array<uint64_t, 6> by_status{};  // in the order of AnswerStatus
  uint64_t found_ms_total = 0;
  uint32_t found_ms_max = 0;
  bool served = false;  // see SidAnswers

  void count(AnswerStatus status, uint32_t ms) {
    ++by_status[static_cast<size_t>(status)];
    // Without a branch on the status, which is random from line to line.
    const uint32_t found_ms = status == AnswerStatus::kFound ? ms : 0;
    found_ms_total = saturating_add(found_ms_total, found_ms);
    found_ms_max = std::max(found_ms_max, found_ms);
  }

  void add(const Tally& other) {
    for (size_t i = 0; i < by_status.size(); ++i) {
      by_status[i] += other.by_status[i];
    }
    found_ms_total = saturating_add(found_ms_total, other.found_ms_total);
    found_ms_max = std::max(found_ms_max, other.found_ms_max);
    served = served || other.served;
  }

  AnswerCounts counts() const {
    AnswerCounts c;
    c.found = by_status[static_cast<size_t>(AnswerStatus::kFound)];
    c.cache = by_status[static_cast<size_t>(AnswerStatus::kCache)];
    c.not_found = by_status[static_cast<size_t>(AnswerStatus::kNotFound)];
    c.timeout = by_status[static_cast<size_t>(AnswerStatus::kTimeout)];
    c.rejected = by_status[static_cast<size_t>(AnswerStatus::kRejected)];
    c.other = by_status[static_cast<size_t>(AnswerStatus::kOther)];
    c.answers =
        c.found + c.cache + c.not_found + c.timeout + c.rejected + c.other;
    c.found_ms_total = found_ms_total;
    c.found_ms_max = found_ms_max;
    return c;
  }
};
static_assert(sizeof(Tally) == 64);

// The tally of each (reader, SID) pair, in order of first answer, found by
// an open-addressing table of small slots, so that an answer costs one
// probe and the memory it touches stays in the cache; the readers' own
// counts are their SIDs' summed at the end.
class PairTable {
 public:
  PairTable() : slots_(kFirstSlots) {}

  // The index of the tally of "reader" (an index) and "sid", made when it
  // is new with "stamp" as its first answer's.
  uint32_t index_of(uint32_t reader, uint16_t sid, uint64_t stamp) {
    const uint64_t key = key_of(reader, sid);
    for (size_t i = slot_of(key);; i = (i + 1) & (slots_.size() - 1)) {
      Slot& slot = slots_[i];
      if (slot.key == key) return slot.index;
      if (slot.key != 0) continue;
      if (4 * (tallies_.size() + 1) > 3 * slots_.size()) {
        grow();
        return index_of(reader, sid, stamp);
      }
      slot = {key, static_cast<uint32_t>(tallies_.size())};
      keys_.push_back(key);
      stamps_.push_back(stamp);
      tallies_.emplace_back();
      return slot.index;
    }
  }

  Tally& tally(uint32_t index) { return tallies_[index]; }

  // Asks for the memory index_of will look at for the pair first.
  void prefetch_slot(uint32_t reader, uint16_t sid) const {
    __builtin_prefetch(&slots_[slot_of(key_of(reader, sid))]);
  }
  void prefetch_tally(uint32_t index) const {
    __builtin_prefetch(&tallies_[index], 1);
  }

  // Calls visit(reader, sid, tally, stamp) for each pair in order of first
  // answer.
  template <typename Visit>
  void for_each(Visit visit) const {
    for (size_t i = 0; i < keys_.size(); ++i) {
      visit(static_cast<uint32_t>((keys_[i] >> 16) - 1),
            static_cast<uint16_t>(keys_[i] & 0xFFFF), tallies_[i], stamps_[i]);
    }
  }

 private:
  struct Slot {
    uint64_t key = 0;  // 0 for an empty slot
    uint32_t index = 0;
  };
  static constexpr size_t kFirstSlots = 1024;

  static uint64_t key_of(uint32_t reader, uint16_t sid) {
    return (uint64_t{reader} + 1) << 16 | sid;
  }

  size_t slot_of(uint64_t key) const {
    return hash_bits(key, std::countr_zero(slots_.size()));
  }

  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const Slot& slot : old) {
      if (slot.key == 0) continue;
      size_t i = slot_of(slot.key);
      while (slots_[i].key != 0) i = (i + 1) & (slots_.size() - 1);
      slots_[i] = slot;
    }
  }

  std::vector<Slot> slots_;
  std::vector<Tally> tallies_;    // in order of first answer
  std::vector<uint64_t> keys_;    // the key of each tally
  std::vector<uint64_t> stamps_;  // the stamp of each one's first answer
};

}  // namespace core

#endif  // PELMORA_CORE_LOG_PAIR_TABLE_H_
