// SPDX-License-Identifier: MIT
// The reader of a log line, remembered by the bytes that decide it. A log
// names a handful of readers in a handful of ways, so nearly every line
// repeats the text after its "by" of a line before it, and costs a compare
// instead of a match and a name lookup.

#ifndef PELMORA_CORE_READER_CACHE_H_
#define PELMORA_CORE_READER_CACHE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "log_patterns.h"
#include "processing.h"

namespace core {

class ReaderCache {
 public:
  ReaderCache();

  // The index in "entries" of the reader that "line" names: the trimmed
  // name of matcher.match(line), or "UNKNOWN". "first_by" is find_by(line).
  uint32_t reader_index(std::string_view line, size_t first_by,
                        ReaderMatcher& matcher, Entries& entries);

 private:
  // Up to kWindow bytes from a line's first "by", and how many.
  struct Key {
    std::array<uint64_t, 4> words;
    size_t length;
    // Word by word: a byte compare costs a call.
    bool operator==(const Key& other) const {
      return ((words[0] ^ other.words[0]) | (words[1] ^ other.words[1]) |
              (words[2] ^ other.words[2]) | (words[3] ^ other.words[3]) |
              (length ^ other.length)) == 0;
    }
  };
  struct Slot {
    Key key;
    uint32_t reader_index;
  };
  static constexpr size_t kWindow = sizeof(Key::words);
  static constexpr int kSlotBits = 10;

  static Key key_of(std::string_view tail);
  static size_t slot_of(const Key& key);
  // Whether the key of "tail", a line from its first "by", decides that
  // the line names "name".
  static bool decides(std::string_view tail,
                      const std::optional<std::string_view>& name);

  std::vector<Slot> slots_;
  std::optional<uint32_t> unknown_index_;
};

}  // namespace core

#endif  // PELMORA_CORE_READER_CACHE_H_
