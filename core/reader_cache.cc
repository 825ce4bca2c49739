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

namespace {

bool is_ascii_word(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
         (c >= 'a' && c <= 'z') || c == '_';
}

// Whether the character before "by" leaves a word boundary in ASCII, the
// only place where the key would not tell.
bool boundary_before(std::string_view line, size_t by) {
  if (by == 0) return true;
  const char before = line[by - 1];
  return static_cast<unsigned char>(before) < 0x80 && !is_ascii_word(before);
}

}  // namespace

ReaderCache::ReaderCache() : slots_(size_t{1} << kSlotBits) {}

// Two overlapping loads cover a length between one word and two, so that a
// short tail needs no byte loop; the length tells such keys apart.
ReaderCache::Key ReaderCache::key_of(std::string_view tail) {
  Key key{{}, std::min(tail.size(), kWindow)};
  const char* p = tail.data();
  const size_t n = key.length;
  uint64_t* w = key.words.data();
  if (n == kWindow) {
    std::memcpy(w, p, kWindow);
  } else if (n >= 16) {
    std::memcpy(&w[0], p, 16);
    std::memcpy(&w[2], p + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(&w[0], p, 8);
    std::memcpy(&w[1], p + n - 8, 8);
  } else {
    std::memcpy(&w[0], p, n);
  }
  return key;
}

size_t ReaderCache::slot_of(const Key& key) {
  const uint64_t mixed = (key.words[0] + key.words[1] * 31) ^
                         (key.words[2] + key.words[3] * 7) ^ key.length;
  return (mixed * 0x9E3779B97F4A7C15u) >> (64 - kSlotBits);
}

uint32_t ReaderCache::reader_index(std::string_view line, size_t first_by,
                                   ReaderMatcher& matcher, Entries& entries) {
  if (first_by == std::string_view::npos) {
    if (!unknown_index_) unknown_index_ = entries.reader_index_of("UNKNOWN");
    return *unknown_index_;
  }
  const std::string_view tail = line.substr(first_by);
  const bool keyed = boundary_before(line, first_by);
  const Key key = keyed ? key_of(tail) : Key{};
  Slot& slot = slots_[slot_of(key)];
  if (keyed && slot.key == key) return slot.reader_index;
  const std::optional<std::string_view> name = matcher.match(line, first_by);
  const uint32_t index =
      entries.reader_index_of(name ? trim(*name) : std::string_view("UNKNOWN"));
  if (keyed && decides(tail, name)) slot = {key, index};
  return index;
}

bool ReaderCache::decides(std::string_view tail,
                          const std::optional<std::string_view>& name) {
  if (tail.size() < kWindow) return true;
  if (!name) return false;
  const size_t name_end = name->data() + name->size() - tail.data();
  return tail.find('(', name_end) < kWindow;
}

}  // namespace core
