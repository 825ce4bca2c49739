// SPDX-License-Identifier: MIT
// The reader of a log line, remembered by the bytes that decide it. A log
// names a handful of readers in a handful of ways, so nearly every line
// repeats the text after its "by" of a line before it, and costs a compare
// instead of a match and a name lookup.

#ifndef PELMORA_CORE_LOG_READER_CACHE_H_
#define PELMORA_CORE_LOG_READER_CACHE_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "base/bits.h"
#include "base/text.h"
#include "log/entries.h"
#include "log/patterns.h"
#include "processing.h"

namespace core {

class ReaderCache {
 public:
  ReaderCache();

  // What a line before decided for "line" (without line ends): the index
  // in the entries of the reader it names, and the end of the bytes that
  // decide it; the line's own text from there on changes nothing. The
  // answer holds for "line" with its invalid UTF-8 dropped as well when no
  // byte outside ASCII comes before "unchecked_from", its first "by": the
  // bytes the answer rests on are those of a valid line that add() was
  // given, up to its deciding "(", or up to the window's end when no "("
  // follows the window. Only a character the window ends inside may be
  // left incomplete; dropping its bytes, or any invalid bytes after the
  // window, changes nothing before a "(" inside the window and brings no
  // "(" after it. "first_by" is find_by(line).
  struct CachedReader {
    uint32_t reader_index;
    size_t decided_by;
    size_t unchecked_from;
  };
  std::optional<CachedReader> find(std::string_view line,
                                   size_t first_by) const {
    if (first_by == std::string_view::npos) {
      if (!unknown_index_) return std::nullopt;
      return CachedReader{*unknown_index_, line.size(), line.size()};
    }
    if (!boundary_before(line, first_by)) return std::nullopt;
    const Key key = key_of(line, first_by);
    const Slot* slot = &slots_[way_of(key)];
    if (!(slot->key == key) && !((++slot)->key == key)) return std::nullopt;
    if (slot->condition != Condition::kNone && !holds(*slot, line, first_by)) {
      return std::nullopt;
    }
    // kWholeLine is past any line's end; added to "first_by" it would wrap
    // where size_t has 32 bits.
    const size_t decided_by =
        slot->decided_by == kWholeLine
            ? line.size()
            : std::min<size_t>(line.size(), first_by + slot->decided_by);
    return CachedReader{slot->reader_index, decided_by, first_by};
  }

  // The index in "entries" of the reader that "line" (valid UTF-8 without
  // line ends) names, the trimmed name of matcher.match(line) or "UNKNOWN",
  // remembered for find.
  uint32_t add(std::string_view line, size_t first_by, ReaderMatcher& matcher,
               EntriesWriter& entries);

 private:
  using Words = std::array<uint64_t, 4>;
  static Words words_at(const char* p) {
    Words words;
    std::memcpy(words.data(), p, sizeof words);
    return words;
  }

  // Up to kWindow bytes from a line's first "by", and how many.
  struct Key {
    Words words;
    uint32_t length;
    // Word by word: a byte compare costs a call.
    bool operator==(const Key& other) const {
      return ((words[0] ^ other.words[0]) | (words[1] ^ other.words[1]) |
              (words[2] ^ other.words[2]) | (words[3] ^ other.words[3]) |
              (length ^ other.length)) == 0;
    }
  };
  static constexpr uint32_t kWholeLine = UINT32_MAX;
  // What else a line must have for a slot whose key it has to hold for it.
  enum class Condition : uint8_t {
    kNone,
    kNoParenAfterWindow,
    kSameBytesToDecidedBy,  // the kWindow bytes that end at decided_by
  };
  struct Slot {
    Key key;
    uint32_t reader_index;
    uint32_t decided_by;  // from the "by", or kWholeLine
    Condition condition;
    Words bytes_to_decided_by;  // with kSameBytesToDecidedBy
  };
  static constexpr size_t kWindow = sizeof(Key::words);
  // Two slots a key may take, so that two keys a log keeps using need not
  // push each other out.
  static constexpr int kWays = 2;
  // A log has a hundred or two keys; sets four times as many as the 256
  // that would hold them keep most in the first slot they may take and
  // push few out (a quarter of the lines of a log of mixed shapes looked
  // in a second slot with 256).
  static constexpr int kSetBits = 10;

  // Whether the character before the "by" at "by" leaves a word boundary in
  // ASCII; the key cannot tell a boundary that Unicode decides.
  static bool boundary_before(std::string_view line, size_t by) {
    if (by == 0) return true;
    const char c = line[by - 1];
    return static_cast<unsigned char>(c) < 0x80 && !is_ascii_word(c);
  }

  // The key of "line" from its first "by", whose bytes it holds. Four
  // loads at offsets that the length of the text after the "by" decides:
  // they overlap where it is shorter than the window, and reach back before
  // the "by" where it is shorter than a word, so that a short text takes
  // the same loads as a long one rather than a path of its own; the length
  // tells such keys apart. Word by word, so that the key stays in
  // registers.
  static Key key_of(std::string_view line, size_t first_by) {
    const char* p = line.data() + first_by;
    const size_t n = std::min(line.size() - first_by, kWindow);
    Key key{{}, static_cast<uint32_t>(n)};
    if (line.size() < sizeof(uint64_t)) [[unlikely]] {
      std::memcpy(key.words.data(), p, n);
      return key;
    }
    const auto word_at = [p](ptrdiff_t at) {
      uint64_t word;
      std::memcpy(&word, p + at, sizeof word);
      return word;
    };
    const ptrdiff_t last = static_cast<ptrdiff_t>(n) - 8;
    key.words = {word_at(std::min<ptrdiff_t>(0, last)),
                 word_at(std::min<ptrdiff_t>(8, last)),
                 word_at(std::min<ptrdiff_t>(16, last)), word_at(last)};
    return key;
  }

  // The first of the slots that "key" may take.
  static size_t way_of(const Key& key) {
    const uint64_t mixed = (key.words[0] + key.words[1] * 31) ^
                           (key.words[2] + key.words[3] * 7) ^ key.length;
    return kWays * hash_bits(mixed, kSetBits);
  }

  // Whether the condition of "slot", whose key "line" has, holds for it.
  static bool holds(const Slot& slot, std::string_view line, size_t first_by);
  // The slot for "tail", a line from its first "by", that names "name" of
  // index "index", where its key decides it.
  static std::optional<Slot> slot_for(
      const Key& key, std::string_view tail,
      const std::optional<std::string_view>& name, uint32_t index);

  std::vector<Slot> slots_;
  std::optional<uint32_t> unknown_index_;  // of lines without a "by"
};

}  // namespace core

#endif  // PELMORA_CORE_LOG_READER_CACHE_H_
