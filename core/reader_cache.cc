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
// short tail needs no byte loop; the length tells such keys apart. Word by
// word, so that the key stays in registers.
ReaderCache::Key ReaderCache::key_of(std::string_view tail) {
  const char* p = tail.data();
  const size_t n = std::min(tail.size(), kWindow);
  const auto word_at = [p](size_t at) {
    uint64_t word;
    std::memcpy(&word, p + at, sizeof word);
    return word;
  };
  Key key{{}, static_cast<uint32_t>(n)};
  if (n >= 16) {
    key.words = {word_at(0), word_at(8), word_at(n - 16), word_at(n - 8)};
  } else if (n >= 8) {
    key.words = {word_at(0), word_at(n - 8), 0, 0};
  } else {
    std::memcpy(key.words.data(), p, n);
  }
  return key;
}

size_t ReaderCache::slot_of(const Key& key) {
  const uint64_t mixed = (key.words[0] + key.words[1] * 31) ^
                         (key.words[2] + key.words[3] * 7) ^ key.length;
  return (mixed * 0x9E3779B97F4A7C15u) >> (64 - kSlotBits);
}

std::optional<ReaderCache::Known> ReaderCache::find(std::string_view line,
                                                    size_t first_by) const {
  if (first_by == std::string_view::npos) {
    if (!unknown_index_) return std::nullopt;
    return Known{*unknown_index_, line.size()};
  }
  if (!boundary_before(line, first_by)) return std::nullopt;
  const Key key = key_of(line.substr(first_by));
  const Slot& slot = slots_[slot_of(key)];
  if (!(slot.key == key)) return std::nullopt;
  if (slot.unless_paren_after &&
      line.find('(', first_by + kWindow) != std::string_view::npos) {
    return std::nullopt;
  }
  if (slot.decided_by == kWholeLine)
    return Known{slot.reader_index, line.size()};
  return Known{slot.reader_index, first_by + slot.decided_by};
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
      slots_[slot_of(key)] = *slot;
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
