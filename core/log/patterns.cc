// SPDX-License-Identifier: MIT
// The SID and reader patterns of a log line.

#include "log/patterns.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/platform.h"
#include "base/text.h"
#include "processing.h"

namespace core {

namespace {

bool is_hex(char c) { return hex_digit_value(c) >= 0; }

// Skips "H+/" (H a hex digit) at "pos"; false when it is not there.
bool skip_hex_field(std::string_view line, size_t& pos) {
  const size_t start = pos;
  while (pos < line.size() && is_hex(line[pos])) ++pos;
  if (pos == start || pos == line.size() || line[pos] != '/') return false;
  ++pos;
  return true;
}

// The length of the character at "pos" of valid UTF-8 "line".
size_t character_length(std::string_view line, size_t pos) {
  if (static_cast<unsigned char>(line[pos]) < 0x80) return 1;
  return decode_utf8(line.substr(pos)).length;
}

// Whether the character before "pos" (> 0) of valid UTF-8 "line" is white
// space.
bool ends_in_space(std::string_view line, size_t pos) {
  const char last = line[pos - 1];
  if (static_cast<unsigned char>(last) < 0x80) return is_ascii_space(last);
  return space_length(line.substr(previous_character_start(line, pos))) > 0;
}

}  // namespace

std::optional<SidToken> find_sid_at_any_marker(std::string_view line,
                                               bool dreambox_mode,
                                               size_t from) {
  const char marker = sid_marker(dreambox_mode);
  const int fields_before_sid = dreambox_mode ? 1 : 2;
  for (size_t at = line.find(marker, from); at != std::string_view::npos;
       at = line.find(marker, at + 1)) {
    // The digits before the marker must follow "(" directly; no "(" can sit
    // inside them, so each marker has one candidate start and scanning the
    // markers in order finds the leftmost match.
    size_t start = at;
    while (start > 0 && is_hex(line[start - 1])) --start;
    if (start == at || start == 0 || line[start - 1] != '(') continue;
    size_t pos = at + 1;
    bool fields_ok = skip_hex_field(line, pos);
    const size_t provid_end = pos - 1;  // its "/", when fields_ok
    for (int i = 1; i < fields_before_sid && fields_ok; ++i) {
      fields_ok = skip_hex_field(line, pos);
    }
    if (!fields_ok || line.size() - pos < 5 || line[pos + 4] != '/') continue;
    uint16_t sid = 0;
    bool digits_ok = true;
    for (size_t i = pos; i < pos + 4; ++i) {
      const int digit = hex_digit_value(line[i]);
      digits_ok = digits_ok && digit >= 0;
      sid = static_cast<uint16_t>(sid << 4 | (digit & 0xF));
    }
    if (digits_ok) {
      return SidToken{sid, line.substr(start, at - start),
                      line.substr(at + 1, provid_end - at - 1), pos + 5};
    }
  }
  return std::nullopt;
}

// memchr for the "b", then one compare: quicker than a general substring
// search for two letters.
size_t find_by(std::string_view line, size_t from) {
  while (from + 1 < line.size()) {
    const void* b =
        std::memchr(line.data() + from, 'b', line.size() - from - 1);
    if (b == nullptr) break;
    const size_t at = static_cast<const char*>(b) - line.data();
    if (line[at + 1] == 'y') return at;
    from = at + 1;
  }
  return std::string_view::npos;
}

ReaderMatcher::ReaderMatcher() = default;
ReaderMatcher::~ReaderMatcher() = default;

std::optional<std::string_view> ReaderMatcher::match_unicode(
    std::string_view line) {
  if (!unicode_pattern_) {
    unicode_pattern_ =
        std::make_unique<UnicodeRegex>(kReaderPattern, kReaderPatternName);
  }
  // A match ends at a "(", so the text after the last one cannot take part;
  // cutting it off keeps failed attempts from rescanning a long tail.
  const size_t last_paren = find_last_byte(line, '(');
  if (last_paren == std::string_view::npos) return std::nullopt;
  return unicode_pattern_->first_group(line.substr(0, last_paren + 1));
}

QuickReaderMatch match_reader_quickly(std::string_view line, size_t first_by) {
  // "(", "b" and "y" are ASCII, so they never sit inside a longer character.
  for (size_t by = first_by; by != std::string_view::npos;
       by = find_by(line, by + 1)) {
    if (by > 0) {
      if (static_cast<unsigned char>(line[by - 1]) >= 0x80) {
        return {false, std::nullopt};
      }
      if (is_ascii_word(line[by - 1])) continue;
    }
    size_t name = by + 2;
    size_t last_space = name;
    size_t spaces = 0;
    for (size_t length; (length = space_length(line.substr(name))) > 0;) {
      last_space = name;
      name += length;
      ++spaces;
    }
    if (spaces == 0) continue;
    // "\s+" takes the whole run of spaces, and the lazy name ends where only
    // spaces stand before the next "(" after its first character.
    if (name < line.size()) {
      const size_t first_end = name + character_length(line, name);
      size_t end = line.find('(', first_end);
      if (end != std::string_view::npos) {
        while (end > first_end && ends_in_space(line, end)) {
          end = previous_character_start(line, end);
        }
        return {true, line.substr(name, end - name)};
      }
    }
    // Otherwise no "(" follows the name's first character, and none can
    // follow any later "by". Only backtracking is left: "\s+" gives up its
    // last space as the name when a "(" ends a run of two or more.
    if (name < line.size() && line[name] == '(' && spaces >= 2) {
      return {true, line.substr(last_space, name - last_space)};
    }
    return {true, std::nullopt};
  }
  return {true, std::nullopt};
}

}  // namespace core
