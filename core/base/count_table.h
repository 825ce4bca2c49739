// SPDX-License-Identifier: MIT
// A count for each of some 64-bit keys.

#ifndef PELMORA_CORE_BASE_COUNT_TABLE_H_
#define PELMORA_CORE_BASE_COUNT_TABLE_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/bits.h"

namespace core {

// The counts in one array of slots placed by their keys' hashes, at most
// half of them taken, the next free one taking a new key; a slot whose count
// is 0 is free, as no key is counted 0 times. A map from keys to counts made
// a node for each key and divided each hash by a prime: the answers'
// scanners, which count every answer's CAID until the page's SIDs come,
// spent 7 % of --stats' time on four cores in it.
class CountTable {
 public:
  // Counts "count" more for "key".
  void add(uint64_t key, uint64_t count = 1) {
    if (count == 0) return;
    if ((taken_ + 1) * 2 > slots_.size()) grow();
    Slot& slot = slot_of(key);
    if (slot.count == 0) {
      slot.key = key;
      ++taken_;
    }
    slot.count += count;
  }

  // Asks for the slot "key" has or would take first, to be added to soon.
  void prefetch(uint64_t key) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[hash_bits(key, bits_)], 1);
  }

  bool empty() const { return taken_ == 0; }
  size_t size() const { return taken_; }

  // "visit"(key, count) for each key counted, in no order.
  template <typename Visit>
  void for_each(const Visit& visit) const {
    for (const Slot& slot : slots_) {
      if (slot.count != 0) visit(slot.key, slot.count);
    }
  }

  // Keeps the keys that "keep"(key) holds, and forgets the others.
  template <typename Keep>
  void keep_if(const Keep& keep) {
    CountTable kept;
    for_each([&](uint64_t key, uint64_t count) {
      if (keep(key)) kept.add(key, count);
    });
    *this = std::move(kept);
  }

 private:
  struct Slot {
    uint64_t key = 0;
    uint64_t count = 0;
  };

  // The slot of "key": its own, or the free one it would take.
  Slot& slot_of(uint64_t key) {
    const size_t mask = slots_.size() - 1;
    for (size_t at = hash_bits(key, bits_);; at = (at + 1) & mask) {
      Slot& slot = slots_[at];
      if (slot.count == 0 || slot.key == key) return slot;
    }
  }

  // Twice the slots, each key placed again.
  void grow() {
    std::vector<Slot> old(std::max<size_t>(16, slots_.size() * 2));
    old.swap(slots_);
    bits_ = 0;
    while ((size_t{1} << bits_) < slots_.size()) ++bits_;
    for (const Slot& slot : old) {
      if (slot.count != 0) slot_of(slot.key) = slot;
    }
  }

  std::vector<Slot> slots_;
  size_t taken_ = 0;
  int bits_ = 0;  // slots_ holds 2^bits_
};

}  // namespace core

#endif  // PELMORA_CORE_BASE_COUNT_TABLE_H_
