// SPDX-License-Identifier: MIT

#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/text.h"
#include "base/unicode_regex.h"
#include "processing.h"

namespace core {
namespace {

// A line of the current layout asking for "sid" under "caid" and "provid".
std::string answer(std::string_view caid, std::string_view provid,
                   std::string_view sid, std::string_view reader = "r") {
  return "x c (ecm) u (" + std::string(caid) + "@" + std::string(provid) +
         "/0000/" + std::string(sid) + "/93:AB): found (5 ms) by " +
         std::string(reader) + " (P/1/2/2)\n";
}

// The lines of an oscam.srvid2 that break its format: a service line is
// "SID:CA[,CA]...|name|||" with the card server's hex widths.
std::vector<std::string> malformed_lines(const std::string& text) {
  UnicodeRegex service(
      "^[0-9A-F]{4}:[0-9A-F]{4}(@[0-9A-F]{6})?(,[0-9A-F]{4}(@[0-9A-F]{6})?)*"
      "\\|[^|\n]*\\|\\|\\|$",
      "service line");
  std::vector<std::string> bad;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("#")) continue;
    if (!service.matches(line)) bad.push_back(line);
  }
  return bad;
}

TEST(Srvid2, CaEntriesInOrderOfFirstSightingFromTheSidGroup) {
  const struct {
    std::string log;
    bool dreambox_mode;
    CaEntries expected;
  } cases[] = {
      {answer("1843", "000000", "EF10") + answer("1830", "000000", "EF10") +
           answer("1843", "000000", "ef10") + answer("0500", "032830", "EF10"),
       false,
       {{0xEF10, {{0x1843, 0}, {0x1830, 0}, {0x0500, 0x032830}}}}},
      // A value that does not fit leaves only its sighting out; leading
      // zeros do not count.
      {answer("01843", "0000000", "0001") + answer("18430", "000000", "0001") +
           answer("1843", "1000000", "0002"),
       false,
       {{0x0001, {{0x1843, 0}}}}},
      // The same CA text under two SIDs counts for each.
      {answer("1843", "000000", "0001") + answer("1843", "000000", "0002") +
           answer("1843", "000000", "0001"),
       false,
       {{0x0001, {{0x1843, 0}}}, {0x0002, {{0x1843, 0}}}}},
      {answer("0963", "000000", "0FA3") + answer("0B00", "000000", "000E") +
           answer("0963", "000000", "0FA3"),
       false,
       {{0x000E, {{0x0B00, 0}}}, {0x0FA3, {{0x0963, 0}}}}},
      {"c vdr (0D96&000004/13F4/8E:0E): found (4 ms) by v (1 of 2)\n" +
           answer("1843", "000000", "EF10"),
       true,
       {{0x13F4, {{0x0D96, 4}}}}},
      // The leftmost group of a line gives both the SID and its CA entry.
      {"x (0100@00006A/0/0FAC/ (0200@000001/0/0FAD/ by r (\n",
       false,
       {{0x0FAC, {{0x0100, 0x6A}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.log);
    const LogScan scan =
        scan_log_text(c.log, c.dreambox_mode, /*with_ca_entries=*/true);
    EXPECT_EQ(scan.ca_entries, c.expected);
    EXPECT_EQ(scan.entries.size(),
              parse_log_text(c.log, c.dreambox_mode).size());
  }
}

TEST(Srvid2, OneLinePerNamedSidInAscendingOrder) {
  const LogScan scan = scan_log_text(
      answer("1843", "000000", "EF10", "hdplus") +
          answer("1830", "000000", "EF10", "sky") +
          answer("0500", "032830", "1F57") + answer("0B00", "000000", "0068") +
          answer("0B00", "000000", "0069") + answer("0963", "000000", "000E"),
      /*dreambox_mode=*/false, /*with_ca_entries=*/true);
  const SidMap sid_map = {{"61200", "RTL HD"},
                          {"8023", "France 3 | Corse"},
                          {"104", ""},  // an empty name names nothing
                          {"14", "Sky Cinema"}};
  const Document document = format_srvid2(scan, sid_map, "pelmora-report 9.9",
                                          "oscam.log", "astra.htm");
  EXPECT_EQ(document.text,
            "# oscam.srvid2 written by pelmora-report 9.9 from oscam.log and "
            "astra.htm: 3 services\n"
            "000E:0963|Sky Cinema|||\n"
            "1F57:0500@032830|France 3 / Corse|||\n"
            "EF10:1843,1830|RTL HD|||\n");
  EXPECT_THAT(malformed_lines(document.text), testing::IsEmpty());
  EXPECT_EQ(document.stats, (Stats{6, 4, 2}));  // EF10 counts per reader
}

TEST(Srvid2, FileNamesInTheHeaderStayOnItsLine) {
  const LogScan scan =
      scan_log_text(answer("0963", "000000", "000E"), /*dreambox_mode=*/false,
                    /*with_ca_entries=*/true);
  const SidMap sid_map{{"14", "Sky Cinema"}};
  const Document document =
      format_srvid2(scan, sid_map, "w", "x.log\n000F:0963|Injected|||",
                    "a\r\tb\x7F\xC2\x85.htm");
  EXPECT_EQ(document.text,
            "# oscam.srvid2 written by w from x.log?000F:0963|Injected||| and "
            "a??b??.htm: 1 service\n"
            "000E:0963|Sky Cinema|||\n");
}

// The card server cuts a line after 16,383 bytes and reads the rest as a
// line of its own: a long name, or a SID asked under many CA systems, must
// neither be lost whole nor let its tail pass for a service line.
TEST(Srvid2, NoLineLongerThanTheCardServerReadsWhole) {
  struct Case {
    std::string name;
    size_t caids;
    std::string line_start;  // what the one service line starts with
    size_t notes;
  };
  // A name whose byte 16,383 of the line would start "0001:0500|".
  std::string injected = std::string(16383 - 10, 'x') + "0001:0500|Bad";
  const std::vector<Case> cases = {
      {std::string(16383 - 13, 'n'), 1, "000E:0963|nnn", 0},  // fits exactly
      {std::string(16383 - 12, 'n'), 1, "000E:0963|nnn", 1},
      {std::string(20000, 'n') + "\u00E9", 1, "000E:0963|nnn", 1},
      // Two-byte letters: the cut falls inside one and is moved before it.
      {[] {
         std::string s;
         for (int i = 0; i < 9000; ++i) s += "\u00E9";
         return s;
       }(),
       1, "000E:0963|\u00E9", 1},
      {injected, 1, "000E:0963|xxx", 1},
      {"Sky Cinema", 4000, "000E:0001,0002", 1},  // the CA list cut
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 20) + "... " + std::to_string(c.caids));
    std::string log;
    for (size_t i = 0; i < c.caids; ++i) {
      char caid[24];
      std::snprintf(caid, sizeof caid, "%04zX", c.caids == 1 ? 0x963 : i + 1);
      log += answer(caid, "000000", "000E");
    }
    const LogScan scan = scan_log_text(log, /*dreambox_mode=*/false,
                                       /*with_ca_entries=*/true);
    const Document document =
        format_srvid2(scan, SidMap{{"14", c.name}}, "w", "oscam.log", "a.htm");
    const size_t start = document.text.find('\n') + 1;
    const std::string line =
        document.text.substr(start, document.text.size() - start - 1);
    EXPECT_EQ(document.text.back(), '\n');
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_LE(line.size(), 16383u);
    EXPECT_TRUE(is_valid_utf8(line));
    EXPECT_TRUE(line.starts_with(c.line_start));
    EXPECT_TRUE(line.ends_with("|||"));
    EXPECT_EQ(document.notes.size(), c.notes);
    // Nothing is cut that would have fitted.
    EXPECT_GT(line.size(), c.notes == 0 ? 16382u : 16383u - 12);
  }
}

}  // namespace
}  // namespace core
