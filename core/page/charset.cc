// SPDX-License-Identifier: MIT
// The character set a saved page declares, and decoding with it.

#include "page/charset.h"

#include <algorithm>

#include "base/text.h"

namespace core {

namespace {

constexpr size_t kPrescanBytes = 1024;

// Where "word" (lower case) starts in "text" at or after "from", ignoring
// case, or npos.
size_t find_ignoring_case(std::string_view text, std::string_view word,
                          size_t from = 0) {
  const auto found = std::search(
      text.begin() + std::min(from, text.size()), text.end(), word.begin(),
      word.end(), [](char a, char b) { return ascii_lower(a) == b; });
  return found == text.end() ? std::string_view::npos
                             : static_cast<size_t>(found - text.begin());
}

// The label after "charset" in one meta tag's text, such as
// ' charset="UTF-8"' or ' content="text/html; charset=iso-8859-1"'.
std::optional<std::string> label_in(std::string_view tag) {
  for (size_t at = find_ignoring_case(tag, "charset");
       at != std::string_view::npos;
       at = find_ignoring_case(tag, "charset", at + 1)) {
    size_t i = at + 7;
    while (i < tag.size() && is_ascii_space(tag[i])) ++i;
    if (i == tag.size() || tag[i] != '=') continue;
    ++i;
    while (i < tag.size() &&
           (is_ascii_space(tag[i]) || tag[i] == '"' || tag[i] == '\'')) {
      ++i;
    }
    std::string label;
    for (; i < tag.size() && !is_ascii_space(tag[i]) &&
           std::string_view("\"';/>").find(tag[i]) == std::string_view::npos;
         ++i) {
      label += ascii_lower(tag[i]);
    }
    if (!label.empty()) return label;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> declared_charset(std::string_view raw) {
  const std::string_view head = raw.substr(0, kPrescanBytes);
  for (size_t at = find_ignoring_case(head, "<meta");
       at != std::string_view::npos;
       at = find_ignoring_case(head, "<meta", at + 1)) {
    const size_t end = head.find('>', at);
    const std::string_view tag = head.substr(at + 5, end - (at + 5));
    if (std::optional<std::string> label = label_in(tag)) return label;
  }
  return std::nullopt;
}

std::optional<std::string> decode_declared_charset(std::string_view raw) {
  const std::optional<std::string> label = declared_charset(raw);
  if (!label) return std::nullopt;
  const std::array<char16_t, 128>* upper_half = single_byte_upper_half(*label);
  if (upper_half == nullptr) return std::nullopt;
  std::string text;
  text.reserve(raw.size() + raw.size() / 8);
  for (char byte : raw) {
    const auto value = static_cast<unsigned char>(byte);
    if (value < 0x80) {
      text += byte;
    } else {
      append_utf8((*upper_half)[value - 0x80], text);
    }
  }
  return text;
}

}  // namespace core
