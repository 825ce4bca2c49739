// SPDX-License-Identifier: MIT

#include "base/text.h"

#include <gtest/gtest.h>

namespace core {
namespace {

TEST(Text, DropsEachInvalidSequenceAndKeepsWhatFollows) {
  const struct {
    std::string_view in, out;
  } cases[] = {
      {"plain", "plain"},
      {"\xE2\x41", "A"},           // lead byte, then no continuation
      {"a\xFF\x62", "ab"},         // never valid
      {"\x80x", "x"},              // lone continuation
      {"\xC0\xAFz", "z"},          // overlong "/"
      {"\xED\xA0\x80s", "s"},      // surrogate
      {"\xF4\x90\x80\x80q", "q"},  // above U+10FFFF
      {"\xE2\x82", ""},            // cut off at the end
      {"Я\xE2\x82Я", "ЯЯ"},        // cut off before a valid one
      {"\xF0\x9F\x93\xBA ok", "\xF0\x9F\x93\xBA ok"},  // four bytes, valid
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    std::string out;
    append_valid_utf8(c.in, out);
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out);
  }
}

TEST(Text, TrimsUnicodeWhiteSpace) {
  EXPECT_EQ(trim("\u00A0\u3000 \t name x\u2028\u00A0"), "name x");
  EXPECT_EQ(trim("\u200Bname"), "\u200Bname");  // zero-width space is no space
  EXPECT_EQ(trim(" \u00A0 "), "");
  EXPECT_EQ(trim_right(" a b \u00A0"), " a b");
}

}  // namespace
}  // namespace core
