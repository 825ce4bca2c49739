// SPDX-License-Identifier: MIT
// The index of each name of a list kept elsewhere.

#ifndef PELMORA_CORE_BASE_NAME_INDEX_H_
#define PELMORA_CORE_BASE_NAME_INDEX_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bits.h"

namespace core {

// A table of the indexes of a list's names, placed by their names' hashes,
// so that each name is held once, in the list: a log can have a million
// readers, and a map from names to indexes held each name again, and cost
// some 64 bytes a name. Each slot holds a 32-bit tag of its name's hash
// (which places it, and tells most other names apart without reading the
// list) and its index plus one, 0 in a free slot; at most half the slots
// are taken, and the next free one takes a new name.
class NameIndex {
 public:
  // The index of "name" among those added, where "name_of" gives the name
  // of each index; where it is new, "next", which is added as its, and
  // true.
  template <typename NameOf>
  std::pair<uint32_t, bool> find_or_add(std::string_view name, uint32_t next,
                                        const NameOf& name_of) {
    if ((taken_ + 1) * 2 > slots_.size()) grow();
    // The hash is as wide as size_t, 32 bits on some boxes: its bits mixed
    // into 32 either way.
    const uint64_t tag = hash_bits(std::hash<std::string_view>()(name), 32);
    const size_t mask = slots_.size() - 1;
    for (size_t at = tag & mask;; at = (at + 1) & mask) {
      const uint64_t slot = slots_[at];
      if (slot == 0) {
        slots_[at] = tag << 32 | (uint64_t{next} + 1);
        ++taken_;
        return {next, true};
      }
      const uint32_t index = static_cast<uint32_t>(slot) - 1;
      if (slot >> 32 == tag && name_of(index) == name) return {index, false};
    }
  }

 private:
  // Twice the slots, each taken one placed again by its tag.
  void grow() {
    std::vector<uint64_t> old(std::max<size_t>(16, slots_.size() * 2));
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const uint64_t slot : old) {
      if (slot == 0) continue;
      size_t at = (slot >> 32) & mask;
      while (slots_[at] != 0) at = (at + 1) & mask;
      slots_[at] = slot;
    }
  }

  std::vector<uint64_t> slots_;
  size_t taken_ = 0;
};

}  // namespace core

#endif  // PELMORA_CORE_BASE_NAME_INDEX_H_
