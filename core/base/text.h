// SPDX-License-Identifier: MIT
// UTF-8 helpers shared by the log scanner and the page reader: validity,
// dropping invalid bytes, and white space in the Unicode sense.

#ifndef PELMORA_CORE_BASE_TEXT_H_
#define PELMORA_CORE_BASE_TEXT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace core {

// The value of the hex digit "c" (0-9, A-F, a-f), or -1. A table, because
// the log scanner asks for every character of a SID token.
inline int hex_digit_value(char c) {
  static constexpr auto kValues = [] {
    std::array<int8_t, 256> values{};
    for (int i = 0; i < 256; ++i) {
      values[i] = i >= '0' && i <= '9'   ? i - '0'
                  : i >= 'A' && i <= 'F' ? i - 'A' + 10
                  : i >= 'a' && i <= 'f' ? i - 'a' + 10
                                         : -1;
    }
    return values;
  }();
  return kValues[static_cast<unsigned char>(c)];
}

// Whether "c" continues a UTF-8 sequence rather than starting one.
inline bool is_continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at the start of "s" (1 to 4), or 0
// when "s" is empty or does not start with one. Overlong forms, surrogates
// and code points above U+10FFFF are invalid.
size_t utf8_sequence_length(std::string_view s);

// Decodes the code point at the start of "s" and its length. Invalid bytes
// read as one non-character (U+FFFD) of length 1, so callers never stall.
struct CodePoint {
  char32_t value;
  size_t length;
};
CodePoint decode_utf8(std::string_view s);

bool is_valid_utf8(std::string_view s);

// Appends the UTF-8 form of the Unicode scalar value "c" to "out".
void append_utf8(char32_t c, std::string& out);

// Appends "s" to "out" without its invalid byte sequences. A bad lead byte
// costs only itself: "\xE2A" gives "A".
void append_valid_utf8(std::string_view s, std::string& out);

// White space in the Unicode sense, the White_Space property: the ASCII
// controls TAB to CR, the space separators (U+00A0, U+3000 ...), NEL and the
// line and paragraph separators; not U+180E, a format character since
// Unicode 6.3.
bool is_space(char32_t c);

// "c" in lower case when it is an ASCII letter, else "c": HTML's attribute
// values and character set names ignore ASCII case alone.
inline char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether "c" is an ASCII digit.
inline bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// is_space for an ASCII character.
inline bool is_ascii_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// The patterns' Unicode "\w" for an ASCII character, where Unicode changes
// nothing.
inline bool is_ascii_word(char c) {
  // A bit for each ASCII character: 0-9, then A-Z, _ and a-z.
  static constexpr uint64_t kWord[2] = {0x03FF000000000000u,
                                        0x07FFFFFE87FFFFFEu};
  const auto u = static_cast<unsigned char>(c);
  return u < 0x80 && (kWord[u >> 6] >> (u & 63) & 1) != 0;
}

// The length of the white-space character at the start of "s", or 0. Inline:
// the reader matcher asks for every space of a line.
inline size_t space_length(std::string_view s) {
  if (s.empty()) return 0;
  if (static_cast<unsigned char>(s[0]) < 0x80) return is_ascii_space(s[0]);
  const CodePoint c = decode_utf8(s);
  return is_space(c.value) ? c.length : 0;
}

// The length of the run of white space at the start of "s", or 0.
inline size_t spaces_length(std::string_view s) {
  size_t run = 0;
  for (size_t length; (length = space_length(s.substr(run))) > 0;) {
    run += length;
  }
  return run;
}

// The start of the character that ends just before "pos" (> 0) in valid
// UTF-8 "s".
size_t previous_character_start(std::string_view s, size_t pos);

// The longest start of valid UTF-8 "s" of at most "max_bytes" bytes that
// ends where a character ends.
std::string_view whole_characters(std::string_view s, size_t max_bytes);

// Whether "c" breaks a line: LF, VT, FF, CR, NEL, U+2028 or U+2029.
bool is_line_break(char32_t c);

// "s" without white space at either end; "s" must be valid UTF-8.
std::string_view trim(std::string_view s);
std::string_view trim_right(std::string_view s);

// A hash of text that a map keyed by std::string looks a std::string_view up
// with, without making a string of it (with std::equal_to<>).
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const {
    return std::hash<std::string_view>()(text);
  }
};

}  // namespace core

#endif  // PELMORA_CORE_BASE_TEXT_H_
