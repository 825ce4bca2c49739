// SPDX-License-Identifier: MIT
// UTF-8 helpers shared by the log scanner and the page reader.

#include "base/text.h"

#include <cstdint>
#include <cstring>

namespace core {

namespace {

// The length of the run of ASCII at the start of "s", eight bytes a step.
size_t ascii_prefix_length(std::string_view s) {
  size_t i = 0;
  // The bound keeps each eight-byte load inside the view; a shorter tail is left to the byte loop.
  for (uint64_t word; i + 8 <= s.size(); i += 8) {
    // Copied rather than read through a cast pointer, since the position need not be aligned.
    std::memcpy(&word, s.data() + i, 8);
    // The top bit of a byte is set only outside ASCII, so one test covers all eight in either byte
    // order. The byte loop then finds the exact place.
    if (word & 0x8080808080808080u) break;
  }
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

}  // namespace

size_t utf8_sequence_length(std::string_view s) {
  if (s.empty()) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const unsigned char lead = p[0];
  if (lead < 0x80) return 1;
  size_t length;
  unsigned char second_min = 0x80, second_max = 0xBF;
  // C0 and C1 could only start overlong forms, so they fall through to 0 with lone continuation
  // bytes and F5 to FF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) second_min = 0xA0;  // overlong
    if (lead == 0xED) second_max = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) second_min = 0x90;  // overlong
    if (lead == 0xF4) second_max = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  // The size is tested before p[1] is read. Only the second byte can have a narrowed range: ED A0
  // 80 fails here because A0 is above 9F.
  if (s.size() < length || p[1] < second_min || p[1] > second_max) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (!is_continuation(p[i])) return 0;
  }
  return length;
}

CodePoint decode_utf8(std::string_view s) {
  const size_t length = utf8_sequence_length(s);
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  switch (length) {
    case 1:
      return {p[0], 1};
    case 2:
      return {char32_t(p[0] & 0x1F) << 6 | (p[1] & 0x3F), 2};
    case 3:
      // For E2 82 AC this is 0x2000 | 0x80 | 0x2C, which is U+20AC.
      return {char32_t(p[0] & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 |
                  (p[2] & 0x3F),
              3};
    case 4:
      return {char32_t(p[0] & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 |
                  char32_t(p[2] & 0x3F) << 6 | (p[3] & 0x3F),
              4};
    default:
      // Empty input lands here too and still reports length 1, so callers check for the end first.
      return {U'\uFFFD', 1};
  }
}

bool is_valid_utf8(std::string_view s) {
  while (!s.empty()) {
    s.remove_prefix(ascii_prefix_length(s));
    if (s.empty()) break;
    // Two-byte characters (Cyrillic, Latin-1 letters) are the common case.
    const auto lead = static_cast<unsigned char>(s[0]);
    // A shortcut that gives the same verdict as utf8_sequence_length, as two-byte leads put no
    // extra limit on the second byte.
    if (lead >= 0xC2 && lead <= 0xDF && s.size() >= 2 &&
        is_continuation(s[1])) {
      s.remove_prefix(2);
      continue;
    }
    const size_t length = utf8_sequence_length(s);
    if (length == 0) return false;
    s.remove_prefix(length);
  }
  return true;
}

void append_valid_utf8(std::string_view s, std::string& out) {
  while (!s.empty()) {
    const size_t ascii = ascii_prefix_length(s);
    out.append(s.data(), ascii);
    s.remove_prefix(ascii);
    if (s.empty()) break;
    const size_t length = utf8_sequence_length(s);
    if (length == 0) {
      // Drops one byte and tries again, so a valid character after a cut-off one survives: in E2
      // 82 D0 AF, E2 goes, then 82 as a lone continuation, and D0 AF is kept.
      s.remove_prefix(1);
    } else {
      out.append(s.data(), length);
      s.remove_prefix(length);
    }
  }
}

// The ranges only choose the length; the caller must rule out surrogates and values above
// U+10FFFF. U+20AC takes the three-byte branch and gives E2 82 AC.
void append_utf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool is_space(char32_t c) {
  switch (c) {
    case U' ':
    case U'\u0085':
    case U'\u00A0':
    case U'\u1680':
    case U'\u2028':
    case U'\u2029':
    case U'\u202F':
    case U'\u205F':
    case U'\u3000':
      return true;
    default:
      // The second range stops before U+200B, the zero-width space, which therefore survives
      // trimming.
      return (c >= U'\t' && c <= U'\r') || (c >= U'\u2000' && c <= U'\u200A');
  }
}

bool is_line_break(char32_t c) {
  return (c >= U'\n' && c <= U'\r') || c == U'\u0085' || c == U'\u2028' ||
         c == U'\u2029';
}

// Scans forward so that decoding always begins at a character's start, and remembers where the
// last non-space ended. For "a b " the end moves to 1, then 3, and stays there.
std::string_view trim_right(std::string_view s) {
  size_t end = 0;
  for (size_t i = 0; i < s.size();) {
    const CodePoint c = decode_utf8(s.substr(i));
    i += c.length;
    if (!is_space(c.value)) end = i;
  }
  return s.substr(0, end);
}

size_t previous_character_start(std::string_view s, size_t pos) {
  // The first step back is unconditional, so a "pos" of 0 would wrap around.
  do {
    --pos;
  } while (pos > 0 && is_continuation(s[pos]));
  return pos;
}

std::string_view whole_characters(std::string_view s, size_t max_bytes) {
  if (s.size() <= max_bytes) return s;
  // The index is in range because "s" is longer than the limit. A continuation byte there means
  // the cut splits a character: "aЯ" with a limit of 2 backs up to 1 and gives "a".
  size_t end = max_bytes;
  while (end > 0 && is_continuation(s[end])) --end;
  return s.substr(0, end);
}

std::string_view trim(std::string_view s) {
  // Most names start and end with a plain ASCII character.
  const auto is_plain = [](char c) {
    return static_cast<unsigned char>(c) < 0x80 && !is_ascii_space(c);
  };
  if (!s.empty() && is_plain(s.front()) && is_plain(s.back())) return s;
  // On white space alone, spaces_length equals the size and the result is an empty view.
  return trim_right(s.substr(spaces_length(s)));
}

}  // namespace core
