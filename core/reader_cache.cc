// SPDX-License-Identifier: MIT
// Why a key decides the reader: no "by" comes before a line's first one, so
// when a word boundary stands before it, the leftmost match of the reader
// pattern is a function of the text from there on. A key holds that whole
// text when it is shorter than the window; otherwise it holds the window,
// which decides when the "(" that ends the match lies inside it.

#include "reader_cache.h"

#include <cstring>

#include "text.h"

namespace core {

ReaderCache::ReaderCache() : slots_(kWays << kSetBits) {}

bool ReaderCache::has_paren_after_window(std::string_view line,
                                         size_t first_by) {
  return find_paren(line, first_by + kWindow) != std::string_view::npos;
}

uint32_t ReaderCache::add(std::string_view line, size_t first_by,
                          ReaderMatcher& matcher, Entries& entries) {
  if (first_by == std::string_view::npos) {
    if (!unknown_index_) unknown_index_ = entries.reader_index_of("UNKNOWN");
    return *unknown_index_;
  }
  const std::optional<std::string_view> name = matcher.match(line, first_by);
  const uint32_t index =
      entries.reader_index_of(name ? trim(*name) : std::string_view("UNKNOWN"));
  if (boundary_before(line, first_by)) {
    const std::string_view tail = line.substr(first_by);
    const Key key = key_of(tail);
    if (const std::optional<Slot> slot = slot_for(key, tail, name, index)) {
      // The newest first; the one it displaces takes the other slot.
      Slot* ways = &slots_[way_of(key)];
      ways[1] = ways[0];
      ways[0] = *slot;
    }
  }
  return index;
}

// A match ends at a "(" and depends on nothing after it. With a "(" only
// inside the window, a match could only end at one of them, and would then
// depend on the window alone: so a key whose line named no reader tells
// that of every line with no "(" after the window.
std::optional<ReaderCache::Slot> ReaderCache::slot_for(
    const Key& key, std::string_view tail,
    const std::optional<std::string_view>& name, uint32_t index) {
  size_t paren = std::string_view::npos;
  if (name) {
    paren = tail.find('(', name->data() + name->size() - tail.data());
  }
  if (paren < kWindow) {
    return Slot{key, index, static_cast<uint32_t>(paren + 1), false};
  }
  if (tail.size() < kWindow) return Slot{key, index, kWholeLine, false};
  if (!name) return Slot{key, index, kWholeLine, true};
  return std::nullopt;
}

}  // namespace core
