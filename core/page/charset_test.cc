// SPDX-License-Identifier: MIT

#include "page/charset.h"

#include <string>

#include <gtest/gtest.h>

namespace core {
namespace {

// Checks the search for a declared label and the decoding of whole pages against tables of inputs
// and expected results. The first test calls declared_charset alone; the other two go through
// decode_page and compare text, encoding name and note, so that a change of wording in a note
// fails here too. Rows run under a trace that tells which one failed. UTF-16 input comes from a
// helper that puts the mark before the code units it is given.
TEST(Charset, DeclaredWhereBrowsersLookForIt) {
  // The 1020 spaces leave room for just "<met" in the 1024 bytes searched, so the tag after them
  // is not seen. The keywords row has "charset" without "=", and the search must go on to the next
  // tag.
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

// The bytes of a row must not be valid UTF-8, or decode_page would return the page as it is
// without using the declared set. A row with "\xC3\xA9" alone, say, would come back as UTF-8.
TEST(Charset, DecodesTheSingleByteSetsAsBrowsersDo) {
  const struct {
    const char* label;
    std::string bytes;
    std::string text;
    // The name of the set that does the decoding, not the label: "greek" expects ISO-8859-7.
    std::string_view encoding;
  } cases[] = {
      // ISO-8859-1 means windows-1252; its undefined 0x81 reads as U+0081.
      {"iso-8859-1", "\x80\x96\xD6\x81", "€–Ö\u0081", "windows-1252"},
      {"latin1", "\x9C\xFF", "œÿ", "windows-1252"},
      {"windows-1250", "\x8A\xB9\xE8", "Šąč", "windows-1250"},
      {"windows-1251", "\xCF\xE5\xF0\xE2\xFB\xE9\x98", "Первый\u0098",
       "windows-1251"},
      {"iso-8859-2", "\xA9\xB1\xE8", "Šąč", "ISO-8859-2"},
      {"iso-8859-5", "\xBF\xD5\xE0", "Пер", "ISO-8859-5"},
      {"iso-8859-15", "\xA4\xBD", "€œ", "ISO-8859-15"},
      {"koi8-r", "\xF0\xC5\xD2\xB3", "ПерЁ", "KOI8-R"},
      {"iso-8859-7", "\xC5\xEB\xEB\xDC\xE4\xE1", "Ελλάδα", "ISO-8859-7"},
      {"greek", "\xA4", "€", "ISO-8859-7"},
      {"windows-1253", "\xC5\xEB\xEB\xDC\xE4\xE1", "Ελλάδα", "windows-1253"},
      // ISO-8859-9 means windows-1254, as ISO-8859-1 means windows-1252.
      {"iso-8859-9", "\xDE\xFD\x80", "Şı€", "windows-1254"},
      {"windows-1255", "\xF9\xCA", "ש\u05BA", "windows-1255"},
      {"windows-1256", "\xE3", "م", "windows-1256"},
      {"iso-8859-13", "\xD0\xE0", "Šą", "ISO-8859-13"},
      {"windows-1257", "\xD0\xE0", "Šą", "windows-1257"},
      {"windows-1258", "\xD2", "\u0309", "windows-1258"},
      {"tis-620", "\xA1\x80", "ก€", "windows-874"},
      {"koi8-u", "\xA4\xAE\xBE", "єўЎ", "KOI8-U"},
      {"ibm866", "\x8F\xA5\xE0", "Пер", "IBM866"},
      {"macintosh", "\x8E\xDB", "é€", "macintosh"},
      {"x-mac-cyrillic", "\x8F\xFF", "П€", "x-mac-cyrillic"},
      {"iso-8859-16", "\xAA", "Ș", "ISO-8859-16"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string head = "<meta charset=" + std::string(c.label) + ">";
    const PageText page = decode_page(head + c.bytes);
    EXPECT_EQ(page.text, head + c.text);
    EXPECT_EQ(page.encoding, c.encoding);
    // An alias such as latin1 is no departure from the declaration, and these bytes have
    // characters in their sets, so nothing is noted.
    EXPECT_EQ(page.note, "");
  }
}

// UTF-16 text of "text" (ASCII and BMP letters), little or big end first.
std::string utf16(std::u16string_view text, bool big_endian) {
  // decode_page picks the byte order by this mark; without it the bytes would be judged as UTF-8
  // or a single-byte set.
  std::string bytes = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t c : text) {
    // U+0395 splits into 03 and 95. Units are copied one by one without pairing, which lets a row
    // pass in a lone surrogate.
    const char high = static_cast<char>(c >> 8), low = static_cast<char>(c);
    bytes += big_endian ? high : low;
    bytes += big_endian ? low : high;
  }
  return bytes;
}

TEST(Charset, SniffsAsTheStandardDoesAndSaysWhereThePageIsNotAsDeclared) {
  // The surrogate row's literal is split because "\xD800" followed directly by "b" would be read
  // as one longer hex escape. Its added "c" makes the length odd; that byte and the lone surrogate
  // are the 2 units of the note.
  const struct {
    const char* what;
    std::string raw;
    std::string text;  // "" for the page as it is
    std::string_view encoding;
    std::string note;
  } cases[] = {
      {"a UTF-8 mark wins over the declaration",
       "\xEF\xBB\xBF<meta charset=iso-8859-1>\xC3\xA9",
       "<meta charset=iso-8859-1>\xC3\xA9", "UTF-8",
       "read as UTF-8, as its byte-order mark says, not as the iso-8859-1 "
       "it declares"},
      {"UTF-8 after its mark, a byte not",
       "\xEF\xBB\xBF<meta charset=utf-8>\xC3\xA9\xFF",
       "<meta charset=utf-8>\xC3\xA9\xFF", "UTF-8",
       "1 byte that could not be read is left out"},
      {"UTF-16LE", utf16(u"<meta charset=utf-16><td>Ελλάδα", false),
       "<meta charset=utf-16><td>Ελλάδα", "UTF-16LE", ""},
      {"UTF-16BE declaring another set",
       utf16(u"<meta charset=iso-8859-7><td>Ελλάδα", true),
       "<meta charset=iso-8859-7><td>Ελλάδα", "UTF-16BE",
       "read as UTF-16BE, as its byte-order mark says, not as the "
       "iso-8859-7 it declares"},
      {"UTF-16 with a lone surrogate and an odd last byte",
       utf16(u"a\xD800"
             u"b",
             false) +
           "c",
       "a\uFFFDb\uFFFD", "UTF-16LE",
       "2 units that could not be read are shown as \"\uFFFD\""},
      {"valid UTF-8 is UTF-8 whatever it declares",
       "<meta charset=windows-1251>\xD0\x9F", "", "UTF-8",
       "read as UTF-8, which it is, not as the windows-1251 it declares"},
      {"ASCII is the same in either", "<meta charset=windows-1251>P", "",
       "UTF-8", ""},
      {"declared nothing", "<p>\xD6</p>", "<p>Ö</p>", "windows-1252",
       "declares no character set and is not UTF-8; read as windows-1252"},
      {"declared UTF-8 falsely", "<meta charset=utf-8>\xD6",
       "<meta charset=utf-8>Ö", "windows-1252",
       "is not UTF-8 as it declares; read as windows-1252"},
      {"a set not read here", "<meta charset=shift_jis>\x82\xA0",
       "<meta charset=shift_jis>‚\u00A0", "windows-1252",
       "declares shift_jis, which is not read here; read as windows-1252"},
      {"a byte its set leaves undefined", "<meta charset=iso-8859-3>\xA5\xE7",
       "<meta charset=iso-8859-3>\uFFFDç", "ISO-8859-3",
       "1 byte that could not be read is shown as \"\uFFFD\" (ISO-8859-3 has "
       "no character for them)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const PageText page = decode_page(c.raw);
    // An empty expected text stands for a page returned as its own bytes, so this table cannot
    // hold a page that decodes to empty text.
    EXPECT_EQ(page.as_is, c.text.empty());
    EXPECT_EQ(page.text, c.text);
    EXPECT_EQ(page.encoding, c.encoding);
    EXPECT_EQ(page.note, c.note);
  }
}

}  // namespace
}  // namespace core
