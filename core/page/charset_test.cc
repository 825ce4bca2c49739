// SPDX-License-Identifier: MIT

#include "page/charset.h"

#include <string>

#include <gtest/gtest.h>

namespace core {
namespace {

TEST(Charset, DeclaredWhereBrowsersLookForIt) {
  const struct {
    std::string page;
    std::optional<std::string> label;
  } cases[] = {
      {"<meta http-equiv=\"Content-Type\" content=\"text/html; "
       "charset=iso-8859-1\">",
       "iso-8859-1"},
      {"<META HTTP-EQUIV='content-type' CONTENT='text/html;CHARSET=Windows-"
       "1251'>",
       "windows-1251"},
      {"<head><meta charset=\"KOI8-R\"/>", "koi8-r"},
      {"<meta charset = utf-8>", "utf-8"},
      {"<meta name=\"keywords\" content=\"charset\"><meta charset=cp1250>",
       "cp1250"},
      {"<p>charset=iso-8859-2</p>", std::nullopt},  // not in a meta tag
      {"<meta charset=\"\">", std::nullopt},
      {"<meta charset", std::nullopt},
      {std::string(1020, ' ') + "<meta charset=koi8-r>", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page.substr(0, 80));
    EXPECT_EQ(declared_charset(c.page), c.label);
  }
}

TEST(Charset, DecodesTheSingleByteSetsAsBrowsersDo) {
  const struct {
    const char* label;
    std::string bytes;
    std::string text;
  } cases[] = {
      // ISO-8859-1 means Windows-1252; its undefined 0x81 reads as U+0081.
      {"iso-8859-1", "\x80\x96\xD6\x81", "€–Ö\u0081"},
      {"latin1", "\x9C\xFF", "œÿ"},
      {"windows-1250", "\x8A\xB9\xE8", "Šąč"},
      {"windows-1251", "\xCF\xE5\xF0\xE2\xFB\xE9\x98", "Первый\u0098"},
      {"iso-8859-2", "\xA9\xB1\xE8", "Šąč"},
      {"iso-8859-5", "\xBF\xD5\xE0", "Пер"},
      {"iso-8859-15", "\xA4\xBD", "€œ"},
      {"koi8-r", "\xF0\xC5\xD2\xB3", "ПерЁ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string page =
        "<meta charset=" + std::string(c.label) + ">" + c.bytes;
    EXPECT_EQ(decode_declared_charset(page),
              "<meta charset=" + std::string(c.label) + ">" + c.text);
  }
}

TEST(Charset, LeavesOtherSetsAndUndeclaredPagesAlone) {
  for (const char* page : {"<meta charset=shift_jis>\x82\xA0",
                           "<meta charset=utf-8>\xD6", "<p>\xD6</p>"}) {
    SCOPED_TRACE(page);
    EXPECT_EQ(decode_declared_charset(page), std::nullopt);
  }
}

}  // namespace
}  // namespace core
