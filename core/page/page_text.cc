// SPDX-License-Identifier: MIT
// The text rules of a saved channel page.

#include "page/page_text.h"

#include <cstdint>
#include <vector>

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

}  // namespace

std::string normalize_page(std::string_view raw) {
  std::string text;
  text.reserve(raw.size());
  append_valid_utf8(raw, text);
  size_t out = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      text[out++] = text[i];
      continue;
    }
    text[out++] = '\n';
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  text.resize(out);
  return text;
}

bool is_channel_table(const GumboNode* table) {
  const GumboVector* attributes = &table->v.element.attributes;
  const GumboAttribute* width = gumbo_get_attribute(attributes, "width");
  const GumboAttribute* border = gumbo_get_attribute(attributes, "border");
  return width != nullptr && std::string_view(width->value) == "720" &&
         (border == nullptr || border->value[0] == '\0');
}

void append_piece(std::string_view piece, std::string& text) {
  piece = trim(piece);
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
