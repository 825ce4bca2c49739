// SPDX-License-Identifier: MIT
// The text rules of a saved channel page.

#include "page/page_text.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/bits.h"
#include "base/text.h"

namespace core {

namespace {

constexpr size_t kMaxHexDigits = 1000;

// The decimal form of "text" read as a hexadecimal number ("-0x1F" -> "-31"),
// however long; nothing when it is not one.
std::optional<std::string> hex_to_decimal(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    text.remove_prefix(2);
  if (text.empty()) return std::nullopt;
  // Leading zeros cost nothing. The conversion takes time quadratic in the
  // digits, so a cell of many thousands of them, never a SID, would stall
  // the run: it costs its row like a cell that is no number.
  const size_t significant = text.find_first_not_of('0');
  if (significant == std::string_view::npos) {
    text = "0";
  } else {
    text.remove_prefix(significant);
  }
  if (text.size() > kMaxHexDigits) return std::nullopt;
  constexpr uint32_t kLimbBase = 1000000000;
  std::vector<uint32_t> limbs{0};  // base 10^9, least significant first
  for (char c : text) {
    const int digit = hex_digit_value(c);
    if (digit < 0) return std::nullopt;
    uint64_t carry = static_cast<uint64_t>(digit);
    for (uint32_t& limb : limbs) {
      const uint64_t value = uint64_t{limb} * 16 + carry;
      limb = static_cast<uint32_t>(value % kLimbBase);
      carry = value / kLimbBase;
    }
    if (carry != 0) limbs.push_back(static_cast<uint32_t>(carry));
  }
  std::string decimal = std::to_string(limbs.back());
  for (size_t i = limbs.size() - 1; i > 0; --i) {
    const std::string limb = std::to_string(limbs[i - 1]);
    decimal.append(9 - limb.size(), '0').append(limb);
  }
  if (negative && decimal != "0") decimal.insert(0, 1, '-');
  return decimal;
}

// A raw character the parser would replace with U+FFFD goes through it as
// kMarkerStart followed by kMarkerBase + its index below. kMarkerStart is a
// private-use character the page itself may hold, so it is marked too; the
// parser treats the two like any other letters, as HTML does the raw
// character, so the page's structure is the same.
constexpr char32_t kMarkerStart = 0x10FFFD;
constexpr char32_t kMarkerBase = 0xF0000;
constexpr uint32_t kNoncharacterIndex = 0xA0;  // U+FDD0..U+FDEF
constexpr uint32_t kPlaneEndIndex = 0xC0;      // U+nFFFE, U+nFFFF
constexpr uint32_t kMarkerStartIndex = 0xE2;
constexpr uint32_t kIndexCount = 0xE3;

// The index of "c" when it needs a marker: the controls other than TAB, LF,
// FF and CR (their own values), the noncharacters and kMarkerStart.
std::optional<uint32_t> marker_index(char32_t c) {
  if ((c >= 0x01 && c <= 0x08) || c == 0x0B || (c >= 0x0E && c <= 0x1F) ||
      (c >= 0x7F && c <= 0x9F)) {
    return c;
  }
  if (c >= 0xFDD0 && c <= 0xFDEF) return kNoncharacterIndex + (c - 0xFDD0);
  if ((c & 0xFFFE) == 0xFFFE) return kPlaneEndIndex + (c >> 16) * 2 + (c & 1);
  if (c == kMarkerStart) return kMarkerStartIndex;
  return std::nullopt;
}

char32_t character_of_index(uint32_t index) {
  if (index < kNoncharacterIndex) return index;
  if (index < kPlaneEndIndex) return 0xFDD0 + (index - kNoncharacterIndex);
  if (index < kMarkerStartIndex) {
    const uint32_t plane_end = index - kPlaneEndIndex;
    return (plane_end / 2) << 16 | 0xFFFE | (plane_end & 1);
  }
  return kMarkerStart;
}

// The length of the numeric character reference at the start of "s" ("&#"
// and digits, then an optional ";") when its value is above U+10FFFF, or 0.
size_t out_of_range_reference_length(std::string_view s) {
  if (s.size() < 3 || s[0] != '&' || s[1] != '#') return 0;
  const bool hex = s[2] == 'x' || s[2] == 'X';
  size_t i = hex ? 3 : 2;
  const size_t digits_start = i;
  uint32_t value = 0;
  for (; i < s.size(); ++i) {
    const int digit = hex                    ? hex_digit_value(s[i])
                      : is_ascii_digit(s[i]) ? s[i] - '0'
                                             : -1;
    if (digit < 0) break;
    // Past U+10FFFF the value only needs to stay past it.
    value = std::min<uint32_t>(value * (hex ? 16 : 10) + digit, 0x110000);
  }
  if (i == digits_start || value <= 0x10FFFF) return 0;
  return i < s.size() && s[i] == ';' ? i + 1 : i;
}

// How many bytes at the start of "rest" go through as they are. Most of a
// page is printable ASCII other than "&", tabs and line feeds: found eight
// bytes at a time, to be copied a run at a time. Only the lowest mark of a
// word is exact, so a tab or line feed found there goes on from the byte
// after it.
size_t plain_run_length(std::string_view rest) {
  size_t plain = 0;
  while (plain + 8 <= rest.size()) {
    const uint64_t word = load_word(rest.data() + plain);
    const uint64_t special = bytes_below(word, ' ') | bytes_equal(word, '&') |
                             bytes_equal(word, '\x7F') |
                             bytes_outside_ascii(word);
    if (special == 0) {
      plain += 8;
      continue;
    }
    const size_t at = plain + lowest_marked_byte(special);
    if (rest[at] != '\n' && rest[at] != '\t') return at;
    plain = at + 1;
  }
  return plain;
}

}  // namespace

std::string normalize_page(std::string_view raw, bool valid_utf8) {
  // Most pages are valid UTF-8 already and need no copy to be.
  std::string valid;
  if (!valid_utf8 && !is_valid_utf8(raw)) {
    valid.reserve(raw.size());
    append_valid_utf8(raw, valid);
    raw = valid;
  }
  std::string text;
  text.reserve(raw.size());
  std::string_view rest = raw;
  while (!rest.empty()) {
    const size_t plain = plain_run_length(rest);
    if (plain > 0) {
      text.append(rest.substr(0, plain));
      rest.remove_prefix(plain);
      continue;
    }
    const char byte = rest[0];
    if (byte >= ' ' && byte < 0x7F && byte != '&') {
      text += byte;
      rest.remove_prefix(1);
      continue;
    }
    if (byte == '\r') {
      text += '\n';
      rest.remove_prefix(rest.size() > 1 && rest[1] == '\n' ? 2 : 1);
      continue;
    }
    if (byte == '&') {
      if (const size_t length = out_of_range_reference_length(rest)) {
        text += "&#xFFFD;";
        rest.remove_prefix(length);
        continue;
      }
    }
    const CodePoint c = decode_utf8(rest);
    if (const std::optional<uint32_t> index = marker_index(c.value)) {
      append_utf8(kMarkerStart, text);
      append_utf8(kMarkerBase + *index, text);
    } else {
      text.append(rest.substr(0, c.length));
    }
    rest.remove_prefix(c.length);
  }
  return text;
}

bool is_channel_table(const GumboNode* table) {
  const GumboVector* attributes = &table->v.element.attributes;
  const GumboAttribute* width = gumbo_get_attribute(attributes, "width");
  const GumboAttribute* border = gumbo_get_attribute(attributes, "border");
  return width != nullptr && std::string_view(width->value) == "720" &&
         (border == nullptr || border->value[0] == '\0');
}

std::string_view restore_raw_characters(std::string_view piece,
                                        std::string& restored) {
  // '\xF4' leads kMarkerStart's UTF-8 form.
  if (piece.find('\xF4') == std::string_view::npos) return piece;
  restored.clear();
  while (!piece.empty()) {
    const CodePoint c = decode_utf8(piece);
    piece.remove_prefix(c.length);
    if (c.value == kMarkerStart && !piece.empty()) {
      const CodePoint index = decode_utf8(piece);
      if (index.value >= kMarkerBase &&
          index.value < kMarkerBase + kIndexCount) {
        append_utf8(character_of_index(index.value - kMarkerBase), restored);
        piece.remove_prefix(index.length);
        continue;
      }
    }
    append_utf8(c.value, restored);
  }
  return restored;
}

void append_piece(std::string_view piece, std::string& text) {
  std::string restored;
  piece = trim(restore_raw_characters(piece, restored));
  while (!piece.empty()) {
    CodePoint c = decode_utf8(piece);
    if (!is_space(c.value)) {
      text.append(piece.substr(0, c.length));
      piece.remove_prefix(c.length);
      continue;
    }
    size_t run = 0;
    bool breaks_line = false;
    while (run < piece.size()) {
      c = decode_utf8(piece.substr(run));
      if (!is_space(c.value)) break;
      breaks_line = breaks_line || is_line_break(c.value);
      run += c.length;
    }
    if (breaks_line) {
      text += ' ';
    } else {
      text.append(piece.substr(0, run));
    }
    piece.remove_prefix(run);
  }
}

std::optional<std::string> sid_key(std::string_view sid_text) {
  if (sid_text.find_first_of("ABCDEFabcdef") == std::string_view::npos) {
    return std::string(sid_text);
  }
  return hex_to_decimal(sid_text);
}

}  // namespace core
