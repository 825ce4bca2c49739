// SPDX-License-Identifier: MIT

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/text.h"
#include "base/unicode_regex.h"
#include "log/entries.h"
#include "log/log_reader.h"
#include "log/patterns.h"
#include "log/reference_scan.h"
#include "processing.h"
#include "test_util.h"

namespace core {
namespace {

std::vector<LogEntry> expand(const Entries& entries) {
  std::vector<LogEntry> all;
  for (size_t i = 0; i < entries.size(); ++i)
    all.push_back(entry_at(entries, i));
  return all;
}

// The entries without their CAIDs, for the tests of SIDs and readers; the
// CAIDs have a test of their own.
std::vector<LogEntry> scan(std::string_view text, bool dreambox_mode = false) {
  std::vector<LogEntry> entries = expand(parse_log_text(text, dreambox_mode));
  for (LogEntry& entry : entries) entry.caid = 0;
  return entries;
}

constexpr char kAnswer[] =
    "2024/03/02 20:15:07 4A3B2C1D c      (ecm) dvbapiau "
    "(1843@000000/0000/EF10/93:6D1F0A9C): found (245 ms) by hdplus (P/1/2/2)";

TEST(LogScan, FindsTheSidOfEachLayoutOnly) {
  const struct {
    std::string_view line;
    bool dreambox_mode;
    std::string_view hex;  // "" when the line yields nothing
  } cases[] = {
      {"x (1EF@A/B/00af/ by r (", false, "00AF"},
      {"x (1EF@A/B/00AFF/ by r (", false, ""},   // five digits
      {"x (1EF@A/B/C/00AF/ by r (", false, ""},  // an extra field
      {"x (1EF@A/B/00AF by r (", false, ""},     // no "/" after the SID
      {"x (@A/B/00AF/ by r (", false, ""},       // no digits before "@"
      {"x 1EF@A/B/00AF/ by r (", false, ""},     // no "("
      {"x (1EF@A//00AF/ by r (", false, ""},     // an empty field
      {"(1EF@A/B/01C8/ (2EF@A/B/02BC/ by r (", false, "01C8"},
      {"(zz@1/2/3/ (1EF@A/B/02bc/ by r (", false, "02BC"},  // first fails
      {"x (1EF&A/00af/ by r (", true, "00AF"},
      {"x (1EF&A/00af/ by r (", false, ""},
      {"x (1EF@A/B/00af/ by r (", true, ""},
      {"x (1EF&A/B/00af/ by r (", true, ""},  // an extra field
      {kAnswer, false, "EF10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::vector<LogEntry> entries = scan(c.line, c.dreambox_mode);
    if (c.hex.empty()) {
      EXPECT_THAT(entries, testing::IsEmpty());
    } else {
      ASSERT_EQ(entries.size(), 1u);
      EXPECT_EQ(entries[0].hex, c.hex);
    }
  }
}

// The usual widths take a path of their own; every byte at every place of
// such a group, and a group cut short at each length, must read as the
// general matcher reads it.
TEST(LogScan, UsualSidGroupReadsAsAnyOther) {
  for (const bool dreambox_mode : {false, true}) {
    const std::string group =
        dreambox_mode ? "(0500&03A8ff/0aF9/" : "(0500@03A8ff/0000/0aF9/";
    const std::string line = "x " + group + "84:AB) by r (";
    const size_t marker = line.find(dreambox_mode ? '&' : '@');
    const auto same = [&](const std::string& text) {
      const std::optional<SidToken> usual =
          find_sid(text, dreambox_mode, marker);
      const std::optional<SidToken> general =
          find_sid_at_any_marker(text, dreambox_mode, 0);
      ASSERT_EQ(usual.has_value(), general.has_value()) << text;
      if (!usual) return;
      EXPECT_EQ(usual->sid, general->sid) << text;
      EXPECT_EQ(usual->caid, general->caid) << text;
      EXPECT_EQ(usual->provid, general->provid) << text;
      EXPECT_EQ(usual->end, general->end) << text;
    };
    for (size_t at = 2; at < 2 + group.size(); ++at) {
      for (int byte = 0; byte < 256; ++byte) {
        std::string changed = line;
        changed[at] = static_cast<char>(byte);
        same(changed);
      }
    }
    for (size_t length = 0; length <= line.size(); ++length) {
      same(line.substr(0, length));
    }
  }
}

TEST(LogScan, ReaderIsShortestRunBeforeParenthesis) {
  const struct {
    std::string_view tail;  // follows a line's SID token
    std::string_view reader;
  } cases[] = {
      {"found by my reader (1 of 2)", "my reader"},
      {"found by\tsrv(x)", "srv"},
      {"by a (b) by c (", "a"},
      {"found by (cache) (P/1/2/2)", "(cache)"},
      {"by x ( y (", "x"},
      {"by ((", "("},
      {"by  (", ""},  // two spaces: the name is one space, trimmed
      {"by \t\v(", ""},
      {"by (", "UNKNOWN"},  // one space cannot be both "\s+" and the name
      {"nearby srv (", "UNKNOWN"},
      {"_by srv (", "UNKNOWN"},
      {"By srv (", "UNKNOWN"},
      {"by srv", "UNKNOWN"},
      {"by srv - RTL HD", "UNKNOWN"},
      {"by", "UNKNOWN"},
      {"(by srv (", "srv"},
      {"nearby x by srv (", "srv"},
      {"by    spaced   name   (", "spaced   name"},
      {"by a,b (F/2/2/2) - France 3", "a,b"},
      {"by nds - Sky Sports (cwc OK)", "nds - Sky Sports"},
      // Unicode white space and word characters.
      {"by\u00A0srv (", "srv"},
      {"by\u3000srv (", "srv"},
      {"by\u2028srv (", "srv"},
      {"by\u0085srv (", "srv"},
      {"by srv\u00A0(", "srv"},
      {"by \u00A0(", ""},
      {"by\u200Bsrv (", "UNKNOWN"},  // zero-width space is no white space
      {"Яby srv (", "UNKNOWN"},
      {"1by srv (", "UNKNOWN"},
      {"byЯ srv (", "UNKNOWN"},
      {"— by ридер-1 (", "ридер-1"},
      {"by srv (P) - Первый канал", "srv"},
  };
  UnicodeRegex pattern(kReaderPattern, kReaderPatternName);
  for (const auto& c : cases) {
    const std::string line = "(1EF@A/B/00AF/ " + std::string(c.tail);
    SCOPED_TRACE(line);
    const std::vector<LogEntry> entries = scan(line);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].reader, c.reader);
    // Wherever the hand-written matcher decides, it agrees with the regular
    // expression.
    const QuickReaderMatch quick = match_reader_quickly(line, find_by(line));
    if (quick.decided) {
      EXPECT_EQ(quick.name, pattern.first_group(line));
    }
  }
}

TEST(LogScan, WhiteSpaceIsUnicodesWhiteSpaceProperty) {
  // The White_Space list of Unicode's PropList.txt; U+180E left it in
  // Unicode 6.3. The quick matcher and the trimming take white space from
  // is_space, the regular expression engine from the reader pattern.
  const auto in_list = [](char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 ||
           c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
           c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
  };
  UnicodeRegex space(R"(^\p{White_Space}$)", "space");
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string utf8;
    append_utf8(c, utf8);
    ASSERT_EQ(is_space(c), in_list(c)) << std::hex << unsigned{c};
    ASSERT_EQ(space.matches(utf8), in_list(c)) << std::hex << unsigned{c};
  }
  // U+180E is a character of the name, not space around it.
  EXPECT_EQ(scan("(1EF@A/B/00AF/ by\u180Er (\n"),
            (std::vector<LogEntry>{{"00AF", "UNKNOWN"}}));
  EXPECT_EQ(scan("(1EF@A/B/00AF/ by r\u180E (\n"),
            (std::vector<LogEntry>{{"00AF", "r\u180E"}}));
  EXPECT_EQ(scan("(1EF@A/B/00AF/ by\u2000r\u0085(\n"),
            (std::vector<LogEntry>{{"00AF", "r"}}));
}

TEST(LogScan, DropsInvalidBytesBeforeSearching) {
  EXPECT_EQ(scan("(1EF@A/B/00\xFF"
                 "af/ by \xE2srv (\n"),
            (std::vector<LogEntry>{{"00AF", "srv"}}));
  EXPECT_EQ(scan("(1EF@A/B/00AF/ found by r\xC3\xA9\xE9 (\n"),
            (std::vector<LogEntry>{{"00AF", "r\u00E9"}}));
  EXPECT_EQ(scan("(1EF@A/B/00AF/ \xE2\x41"
                 "by r (\n"),  // "E2 41" reads as "A"
            (std::vector<LogEntry>{{"00AF", "UNKNOWN"}}));
  // The second line's reader text is the first's, but dropping its invalid
  // byte makes an earlier "by".
  EXPECT_EQ(scan("(1EF@A/B/00AF/ bzy x (1) by r (\n"
                 "(1EF@A/B/00AF/ b\xFFy x (1) by r (\n"),
            (std::vector<LogEntry>{{"00AF", "r"}, {"00AF", "x"}}));
}

TEST(LogScan, KeepsEveryLineInOrderWhateverEndsIt) {
  const std::string text =
      "(1@2/3/0001/ by a (\r\n"
      "(1@2/3/0002/ by b (\r"
      "(1@2/3/0001/ by a (\n"
      "\n"
      "no sid here by c (\r\n"
      "(1@2/3/0003/ by a (";  // no line end at the end of the file
  const std::vector<LogEntry> expected = {
      {"0001", "a"}, {"0002", "b"}, {"0001", "a"}, {"0003", "a"}};
  EXPECT_EQ(scan(text), expected);
  // A line end splits the reader's line from the SID's.
  EXPECT_EQ(scan("(1@2/3/0001/ by\ra (\n"),
            (std::vector<LogEntry>{{"0001", "UNKNOWN"}}));
  EXPECT_THAT(scan("no sid\nat all (1@2/3/4/\n"), testing::IsEmpty());
  EXPECT_THAT(scan(""), testing::IsEmpty());
}

TEST(LogScan, FileReadsLikeTextAcrossReadBoundaries) {
  // Lines of every ending, a CR LF pair split between two reads, and one
  // line longer than a read.
  std::string text;
  for (int i = 0; text.size() < (3u << 20); ++i) {
    text += "2024/03/02 (1843@0/0/" + sid_hex(static_cast<uint16_t>(i)) +
            "/93:AB): found by r" + std::to_string(i % 7) + " (x)";
    text += i % 3 == 0 ? "\n" : i % 3 == 1 ? "\r\n" : "\r";
  }
  text += std::string(3u << 20, 'y') + "(1@2/3/ABCD/ by long (\n";
  text += "(1@2/3/0042/ by last (";
  ScopedTempDir dir;
  const Entries from_file =
      parse_log_file(dir.write("big.log", text), /*dreambox_mode=*/false);
  EXPECT_EQ(expand(from_file),
            expand(parse_log_text(text, /*dreambox_mode=*/false)));
  EXPECT_EQ(entry_at(from_file, from_file.size() - 1),
            (LogEntry{"0042", "last", 1}));
}

TEST(LogReader, TheUnreadableStartOfALineThatHasNotEnded) {
  const std::string x(100, 'x');
  const struct {
    std::string line;
    size_t unreadable;
  } cases[] = {
      {x, 100 - kLineContext},
      {std::string(100, '\0'), 100 - kLineContext},
      {x.substr(0, kLineContext), 0},
      // Up to a "(" or the character ahead of a "by".
      {"xx(" + x, 2},
      {"xxxby" + x, 2},
      {"by" + x, 0},
      {"\xC3\xA9"
       "by" +
           x,
       0},  // the whole "é" ahead of it stays
      {"xx\xC3\xA9"
       "by" +
           x,
       2},
      // The cut never splits a character.
      {x.substr(0, 50) + "\xE2\x82\xAC" + std::string(kLineContext - 2, 'x'),
       50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.line.substr(0, 12)));
    EXPECT_EQ(unreadable_start_length(c.line), c.unreadable);
  }
}

// A line that has not ended for megabytes is read as the reference reads
// it whatever its shape, and holds no more than it may use: a log ending in
// a run of NUL bytes costs none of its memory.
TEST(LogReader, ALongLineIsReadAsAWholeOne) {
  const std::string lines =
      "(1843@0/0/0001/93:AB): found (5 ms) by r1 (x)\n"
      "(1843@0/0/0002/93:AB): timeout (9 ms) by r2 (x)\r\n";
  const std::string run(kLongLine + kLongLine / 2 + 77, 'x');
  const std::string nul(kLongLine + kLongLine / 2 + 77, '\0');
  const std::string tails[] = {
      nul,
      run + "(1@2/3/ABCD/93:AB): found (7 ms) by long (",
      "by name" + run + " (1@2/3/ABCD/93:AB): found (7 ms) by r3 (\n",
      "(1@2/3/ABCD/93:AB): found (7 ms) by r4" + run + "(",
      run +
          "\xC3\xA9"
          "by r5 (1@2/3/0003/93:AB): found (1 ms) by r6 (\n" +
          lines,
      run + "\xE2\x82" + run + "(1@2/3/0004/ by \xE2\x82\xAC (\n",
  };
  ScopedTempDir dir;
  for (const std::string& tail : tails) {
    const std::string text = lines + tail;
    SCOPED_TRACE(testing::PrintToString(tail.substr(tail.size() - 40)));
    const std::string path = dir.write("long.log", text);
    for (const bool dreambox_mode : {false, true}) {
      EXPECT_TRUE(reference_form(scan_log(path, dreambox_mode, true)) ==
                  reference_scan(text, dreambox_mode));
      EXPECT_TRUE(scan_answers(path, dreambox_mode) ==
                  scan_answers_text(text, dreambox_mode));
    }
  }
}

TEST(LogScan, EachEntryKeepsItsLinesCaid) {
  const struct {
    std::string_view line;
    bool dreambox_mode;
    uint16_t caid;
  } cases[] = {
      {"x (0B00@000000/0000/0004/8D:AB): found (1 ms) by r (P)", false, 0x0B00},
      {"x (0b00@000000/0000/0004/8D:AB): found (1 ms) by r (P)", false, 0x0B00},
      {"x (0668&000000/0004/45:AB): found (1 ms) by r (L)", true, 0x0668},
      {"x (1810&00006C/0004/64:AB): found (1 ms) by r (L)", true, 0x1810},
      {"x (00001843@000000/0000/0004/8D:AB): found by r (P)", false, 0x1843},
      // Past 16 bits, no CA system.
      {"x (11843@000000/0000/0004/8D:AB): found by r (P)", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::vector<LogEntry> entries =
        expand(parse_log_text(c.line, c.dreambox_mode));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0], (LogEntry{"0004", "r", c.caid}));
    EXPECT_EQ(reference_scan(c.line, c.dreambox_mode).entries, entries);
  }
}

TEST(LogScan, CaEntriesOfEachSidTellEveryDigitApart) {
  // The same SID under PROVIDs that differ in one digit, each place once,
  // in turn, as a busy log mixes them.
  std::string text;
  const char* provids[] = {"032830", "032831", "132830", "032820", "03283A"};
  for (int round = 0; round < 3; ++round) {
    for (const char* provid : provids) {
      text += std::string("x (0500@") + provid +
              "/0000/1F57/8D:AB): found (1 ms) by r\n";
    }
  }
  text += "x (0501@032830/0000/1F57/8D:AB): found (1 ms) by r\n";
  const LogScan scan =
      scan_log_text(text, /*dreambox_mode=*/false, /*with_ca_entries=*/true);
  EXPECT_EQ(scan.ca_entries, (CaEntries{{0x1F57,
                                         {{0x0500, 0x032830},
                                          {0x0500, 0x032831},
                                          {0x0500, 0x132830},
                                          {0x0500, 0x032820},
                                          {0x0500, 0x03283A},
                                          {0x0501, 0x032830}}}}));
}

}  // namespace
}  // namespace core
