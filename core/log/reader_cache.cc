// SPDX-License-Identifier: MIT
// Why a key decides the reader: no "by" comes before a line's first one, so
// when a word boundary stands before it, the leftmost match of the reader
// pattern is a function of the text from there on. A key holds that whole
// text when it is shorter than the window; otherwise it holds the window,
// and slot_for tells when that decides.

#include "log/reader_cache.h"

#include <cstring>

#include "base/text.h"

namespace core {

ReaderCache::ReaderCache() : slots_(kWays << kSetBits) {}

bool ReaderCache::holds(const Slot& slot, std::string_view line,
                        size_t first_by) {
  const std::string_view tail = line.substr(first_by);
  if (slot.condition == Condition::kNoParenAfterWindow) {
    return tail.find('(', kWindow) == std::string_view::npos;
  }
  return tail.size() >= slot.decided_by &&
         words_at(tail.data() + slot.decided_by - kWindow) ==
             slot.bytes_to_decided_by;
}

uint32_t ReaderCache::add(std::string_view line, size_t first_by,
                          ReaderMatcher& matcher, EntriesWriter& entries) {
  if (first_by == std::string_view::npos) {
    if (!unknown_index_) unknown_index_ = entries.reader_index_of("UNKNOWN");
    return *unknown_index_;
  }
  const std::optional<std::string_view> name = matcher.match(line, first_by);
  const uint32_t index =
      entries.reader_index_of(name ? trim(*name) : std::string_view("UNKNOWN"));
  if (boundary_before(line, first_by)) {
    const std::string_view tail = line.substr(first_by);
    const Key key = key_of(line, first_by);
    if (const std::optional<Slot> slot = slot_for(key, tail, name, index)) {
      // The newest first; the one it displaces takes the other slot.
      Slot* ways = &slots_[way_of(key)];
      ways[1] = ways[0];
      ways[0] = *slot;
    }
  }
  return index;
}

// A match that takes the whole run of spaces after "by" ends at the first
// "(" after its name's first character, and depends on nothing after it: on
// the window when the "(" lies inside it, and on the window and the bytes up
// to the "(" when it lies within a window after that. Any other outcome
// depends on the whole line: no match, or a name of one space, which "\s+"
// gives up only when no "(" follows the longer run's name anywhere. With a
// "(" only inside the window those outcomes depend on the window alone, so
// such a key tells them for every line with no "(" after the window.
std::optional<ReaderCache::Slot> ReaderCache::slot_for(
    const Key& key, std::string_view tail,
    const std::optional<std::string_view>& name, uint32_t index) {
  size_t paren = std::string_view::npos;
  if (name) {
    paren = tail.find('(', name->data() + name->size() - tail.data());
  }
  const bool gave_up_a_space = name && space_length(*name) > 0;
  const auto decided_by = static_cast<uint32_t>(paren + 1);
  if (name && !gave_up_a_space) {
    if (paren < kWindow) {
      return Slot{key, index, decided_by, Condition::kNone, {}};
    }
    if (paren < 2 * kWindow) {
      return Slot{key, index, decided_by, Condition::kSameBytesToDecidedBy,
                  words_at(tail.data() + decided_by - kWindow)};
    }
    return std::nullopt;
  }
  if (tail.size() < kWindow) {
    return Slot{key, index, kWholeLine, Condition::kNone, {}};
  }
  if (!name || paren < kWindow) {
    return Slot{key, index, kWholeLine, Condition::kNoParenAfterWindow, {}};
  }
  return std::nullopt;
}

}  // namespace core
