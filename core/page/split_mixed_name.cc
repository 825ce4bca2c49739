// SPDX-License-Identifier: MIT
// splitMixedName: a space where a Latin and a Cyrillic character meet.

#include <string>
#include <string_view>

#include "base/text.h"
#include "processing.h"

namespace core {

namespace {

// The Latin side of a split: ASCII letters and digits, and "+-:?".
bool is_latin_or_sign(char32_t c) {
  return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') ||
         (c >= U'0' && c <= U'9') || c == U'+' || c == U'-' || c == U':' ||
         c == U'?';
}

bool is_cyrillic(char32_t c) { return c >= U'\u0400' && c <= U'\u04FF'; }

}  // namespace

std::string splitMixedName(const std::string& name) {
  // A Cyrillic character's UTF-8 form starts with 0xD0 to 0xD3: a name
  // without one, as most are, has nothing to split.
  if (name.find_first_of("\xD0\xD1\xD2\xD3") == std::string::npos) {
    return name;
  }
  std::string split;
  split.reserve(name.size() + name.size() / 4);
  std::string_view rest = name;
  while (!rest.empty()) {
    const CodePoint first = decode_utf8(rest);
    const std::string_view after = rest.substr(first.length);
    if (!after.empty()) {
      const CodePoint second = decode_utf8(after);
      if ((is_latin_or_sign(first.value) && is_cyrillic(second.value)) ||
          (is_cyrillic(first.value) && is_latin_or_sign(second.value))) {
        split.append(rest.substr(0, first.length));
        split += ' ';
        split.append(after.substr(0, second.length));
        rest = after.substr(second.length);  // never the first of a pair
        continue;
      }
    }
    split.append(rest.substr(0, first.length));
    rest = after;
  }
  return split;
}

}  // namespace core
