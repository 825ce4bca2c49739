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

  // What a line before decided for "line" (valid UTF-8 without line ends):
  // the index in the entries of the reader it names, and the end of the
  // bytes that decide it; the line's own text from there on changes
  // nothing. "first_by" is find_by(line).
  struct Known {
    uint32_t reader_index;
    size_t decided_by;
  };
  std::optional<Known> find(std::string_view line, size_t first_by) const;

  // The index in "entries" of the reader that "line" names, the trimmed
  // name of matcher.match(line) or "UNKNOWN", remembered for find.
  uint32_t add(std::string_view line, size_t first_by, ReaderMatcher& matcher,
               Entries& entries);

 private:
  // Up to kWindow bytes from a line's first "by", and how many.
  struct Key {
    std::array<uint64_t, 4> words;
    uint32_t length;
    // Word by word: a byte compare costs a call.
    bool operator==(const Key& other) const {
      return ((words[0] ^ other.words[0]) | (words[1] ^ other.words[1]) |
              (words[2] ^ other.words[2]) | (words[3] ^ other.words[3]) |
              (length ^ other.length)) == 0;
    }
  };
  static constexpr uint32_t kWholeLine = UINT32_MAX;
  struct Slot {
    Key key;
    uint32_t reader_index;
    uint32_t decided_by;      // from the "by", or kWholeLine
    bool unless_paren_after;  // holds only for lines with no "(" after it
  };
  static constexpr size_t kWindow = sizeof(Key::words);
  static constexpr int kSlotBits = 9;

  // The key of "tail", a line from its first "by", where the character
  // before the "by" leaves a word boundary in ASCII.
  static Key key_of(std::string_view tail);
  static size_t slot_of(const Key& key);
  // The slot for "tail", a line from its first "by", that names "name" of
  // index "index", where its key decides it.
  static std::optional<Slot> slot_for(
      const Key& key, std::string_view tail,
      const std::optional<std::string_view>& name, uint32_t index);

  std::vector<Slot> slots_;
  std::optional<uint32_t> unknown_index_;  // of lines without a "by"
};

}  // namespace core

#endif  // PELMORA_CORE_READER_CACHE_H_
