// SPDX-License-Identifier: MIT

#include "line_pass.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace core {

// So that the test list names the variant, not its bytes.
void PrintTo(const LinePassVariant& variant, std::ostream* out) {
  *out << variant.name;
}

namespace {

// The line pass the slow and obvious way.
LineShape reference_shape(std::string_view text, char marker) {
  const size_t length = std::min(text.find_first_of("\r\n"), text.size());
  const std::string_view line = text.substr(0, length);
  size_t first_high = std::string_view::npos;
  for (size_t i = 0; i < line.size() && first_high == std::string_view::npos;
       ++i) {
    if (static_cast<unsigned char>(line[i]) >= 0x80) first_high = i;
  }
  return {length, line.find(marker), first_high};
}

// Every variant against the reference, on every suffix of texts that put
// line ends, markers and high bytes at each offset of a 16- and a 32-byte
// block and across their edges. Each variant this machine runs is a test of
// its own, so the test list shows which ran.
class LinePassVariants : public testing::TestWithParam<LinePassVariant> {};

TEST_P(LinePassVariants, MatchesTheReference) {
  const LinePass measure = GetParam().pass;
  for (const char* end : {"\n", "\r\n", "\r", ""}) {
    for (size_t at = 0; at < 70; ++at) {
      for (const char special : {'@', '&', '\xC3', '\x80', '\xFF'}) {
        std::string text(at, 'x');
        text += special;
        text += std::string(70 - at, special == '@' ? '\xD0' : '@');
        text.insert(at / 2, end);
        text += "tail@\xE2";
        for (size_t from = 0; from < 40; from += 7) {
          const std::string_view suffix = std::string_view(text).substr(from);
          for (const char marker : {'@', '&'}) {
            ASSERT_EQ(measure(suffix, marker), reference_shape(suffix, marker))
                << "at " << at << " from " << from << " marker " << marker;
          }
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    All, LinePassVariants, testing::ValuesIn(line_pass_variants()),
    [](const testing::TestParamInfo<LinePassVariant>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace core
