// SPDX-License-Identifier: MIT

#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "log/entries.h"
#include "processing.h"

namespace core {
namespace {

using Lines = std::vector<std::string>;

// Adds the pairs through an EntriesWriter in list order and keeps repeats, so the order and the
// duplicates written in a test are what the report code has to deal with. The second half of a
// pair is the reader's name, which may be empty.
Entries entries_of(const std::vector<std::pair<uint16_t, std::string>>& list) {
  Entries entries;
  EntriesWriter writer(entries);
  for (const auto& [sid, reader] : list) writer.add(sid, reader);
  return entries;
}

TEST(Report, EveryShapeForOneReader) {
  // Reader r served 00AF (named) and 01C8 (not), each more than once.
  const Entries entries =
      entries_of({{0x00AF, "r"}, {0x01C8, "r"}, {0x00AF, "r"}, {0x01C8, "r"}});
  // The page's keys are decimal text, so SID 00AF is found as "175" (10 * 16 + 15). An empty name
  // counts as none: 456 is printed bare and counted as not found.
  const SidMap sid_map = {{"175", "name"}, {"456", ""}};
  const struct {
    // The flags stand in the order of build_results' arguments. The last row sets all four: the
    // lists win, HEX before DEC, and only_unresolved does not drop 175 from them.
    bool group_by_reader, only_unresolved, group_hex, group_dec;
    Lines lines;
    // Total, named and unnamed SIDs, each counted once per reader. Rows with only_unresolved
    // expect the same counts, as that flag filters the lines and not the statistics; the list
    // formats expect a default Stats.
    Stats stats;
  } cases[] = {
      {false, false, false, false, {"175 00AF name", "456 01C8"}, {2, 1, 1}},
      {true,
       false,
       false,
       false,
       {"=== r ===", "175 00AF name", "456 01C8"},
       {2, 1, 1}},
      {true, true, false, false, {"=== r ===", "456 01C8"}, {2, 1, 1}},
      {false, true, false, false, {"456 01C8"}, {2, 1, 1}},
      {false, false, true, false, {"=== r - HEX SID ===", "00AF,01C8"}, {}},
      {false, false, false, true, {"=== r - DEC SID ===", "175,456"}, {}},
      {true,
       true,
       true,
       true,
       {"=== r - HEX SID ===", "00AF,01C8", "=== r - DEC SID ===", "175,456"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.group_by_reader << c.only_unresolved
                                    << c.group_hex << c.group_dec);
    const Report report =
        build_results(entries, sid_map, c.group_by_reader, c.only_unresolved,
                      c.group_hex, c.group_dec);
    EXPECT_EQ(report.lines, c.lines);
    EXPECT_EQ(report.stats, c.stats);
  }
}

TEST(Report, ReadersInOrderOfFirstSightingAndSharedSidsCountTwice) {
  // Reader names compare with their case, so "r2" and "R2" stay apart, and an empty name is a
  // reader of its own. The fifth entry repeats the second and must add nothing.
  const Entries entries = entries_of({{0x01C8, "r2"},
                                      {0x00AF, "r1"},
                                      {0x01C8, "r1"},
                                      {0x0001, "r2"},
                                      {0x00AF, "r1"},
                                      {0xFFFF, ""},
                                      {0x01C8, "R2"}});
  const SidMap sid_map = {{"175", "Канал HD"}, {"65535", "Last"}};
  const Report grouped =
      build_results(entries, sid_map,
                    /*group_by_reader=*/true, /*only_unresolved=*/false,
                    /*group_hex=*/false, /*group_dec=*/false);
  // "1 0001" is the fourth entry but the second line under its heading, because a reader's SIDs
  // are gathered where the reader was first seen.
  EXPECT_EQ(grouped.lines,
            (Lines{"=== r2 ===", "456 01C8", "1 0001",
                   "=== r1 ===", "175 00AF Канал HD", "456 01C8",
                   "===  ===", "65535 FFFF Last", "=== R2 ===", "456 01C8"}));
  // The total is 2 + 2 + 1 + 1 SIDs over the four readers. Named are 175 and 65535; 456 is missing
  // for three readers, which with SID 1 makes 4.
  EXPECT_EQ(grouped.stats, (Stats{6, 2, 4}));
  const Report plain =
      build_results(entries, sid_map, /*group_by_reader=*/false,
                    /*only_unresolved=*/false, /*group_hex=*/false,
                    /*group_dec=*/false);
  // Dropping the headings changes neither the order nor the repeats: 456 still stands once for
  // each reader that had it.
  EXPECT_EQ(plain.lines, (Lines{"456 01C8", "1 0001", "175 00AF Канал HD",
                                "456 01C8", "65535 FFFF Last", "456 01C8"}));
  EXPECT_EQ(plain.stats, grouped.stats);
  const Report lists =
      build_results(entries, sid_map, /*group_by_reader=*/false,
                    /*only_unresolved=*/false, /*group_hex=*/true,
                    /*group_dec=*/false);
  // The lists are not sorted: 01C8 stays before 0001, as r2 met them.
  EXPECT_EQ(lists.lines, (Lines{"=== r2 - HEX SID ===", "01C8,0001",
                                "=== r1 - HEX SID ===", "00AF,01C8",
                                "===  - HEX SID ===", "FFFF",
                                "=== R2 - HEX SID ===", "01C8"}));
}

// The last case ends its name in a plain space and a no-break space, and both must go. With no
// entries, names on the page produce no line.
TEST(Report, DetailedLinesFromLookupsByDecimal) {
  const struct {
    const char* name;
    std::vector<std::pair<uint16_t, std::string>> entries;
    SidMap sid_map;
    Lines lines;
    Stats stats;
  } cases[] = {
      {"no entries", {}, {{"1", "x"}}, {}, {}},
      // The page's "075" never matches: SID 004B is looked up as "75".
      {"no leading zeros",
       {{0x004B, "r"}},
       {{"075", "Zero"}},
       {"75 004B"},
       {1, 0, 1}},
      {"trailing white space removed",
       {{1, "r"}},
       {{"1", "Name \u00A0"}},
       {"1 0001 Name"},
       {1, 1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Report report = build_results(
        entries_of(c.entries), c.sid_map, /*group_by_reader=*/false,
        /*only_unresolved=*/false, /*group_hex=*/false, /*group_dec=*/false);
    EXPECT_EQ(report.lines, c.lines);
    EXPECT_EQ(report.stats, c.stats);
  }
}

// The empty string is a value like the others: kept at its first place, dropped when it comes
// again.
TEST(Report, UniquePreserveKeepsFirstOccurrences) {
  EXPECT_EQ(unique_preserve({"b", "a", "b", "", "a", ""}),
            (Lines{"b", "a", ""}));
  EXPECT_THAT(unique_preserve({}), testing::IsEmpty());
}

TEST(Report, StatisticsLine) {
  // The values go into the text in the order total, translated, not found.
  EXPECT_EQ(format_stats({3, 1, 2}),
            "Всего: 3 | Переведено: 1 | Не найдено: 2");
}

TEST(Entries, ReadAsHexAndReaderTexts) {
  const Entries entries =
      entries_of({{0x00AF, "r1"}, {0xABCD, "UNKNOWN"}, {0x0000, "r1"}});
  EXPECT_EQ(entries.size(), 3u);
  // A SID reads back as four upper-case hex digits with leading zeros, so 0 becomes "0000".
  EXPECT_EQ(entry_at(entries, 0), (LogEntry{"00AF", "r1"}));
  EXPECT_EQ(entry_at(entries, 1), (LogEntry{"ABCD", "UNKNOWN"}));
  EXPECT_EQ(entry_at(entries, 2), (LogEntry{"0000", "r1"}));
  EXPECT_EQ(entries.readers(), (Lines{"r1", "UNKNOWN"}));
}

// A few readers take one way to their distinct SIDs and many another, and
// readers past 16 bits keep their index aside; each must keep its first
// sightings in order.
TEST(Entries, ListEachReadersDistinctSidsInOrderOfFirstSighting) {
  // The counts straddle the limits of an index: 256 and 257 around 8 bits, 70000 above the 65536
  // that 16 bits can number.
  for (const size_t readers : {1, 3, 256, 257, 1000, 70000}) {
    SCOPED_TRACE(readers);
    Entries entries;
    EntriesWriter writer(entries);
    std::vector<std::vector<uint16_t>> expected(readers);
    std::vector<std::set<uint16_t>> seen(readers);
    // Two more rounds of "readers" entries make sure that even with 70000 readers each one gets at
    // least two.
    for (size_t i = 0; i < 20000 + 2 * readers; ++i) {
      // None of the counts is divisible by 11, so the step visits each reader once per round, but
      // out of numeric order: with 3 readers the order is r0, r2, r1.
      const size_t reader = (i * 11) % readers;
      // SIDs repeat, and reach both ends of the 16 bits.
      const auto sid = static_cast<uint16_t>((i * 40503) % 1500 * 43 + i % 2);
      writer.add(sid, std::string("r").append(std::to_string(reader)));
      // insert reports true only for a SID new to this reader, so the vector records first
      // sightings in order, which the sorted set alone would lose.
      if (seen[reader].insert(sid).second) expected[reader].push_back(sid);
    }
    // Readers are numbered in order of their first entry, which is "r0",
    // "r11", ... here; map the expected lists onto that order.
    std::vector<std::vector<uint16_t>> in_entry_order;
    for (const std::string& name : entries.readers()) {
      in_entry_order.push_back(expected[std::stoul(name.substr(1))]);
    }
    // Checks order, grouping and completeness in one comparison.
    EXPECT_EQ(entries.distinct_sids_by_reader(), in_entry_order);
  }
}

constexpr size_t kReaders = 70000, kEntries = 400000;

TEST(Entries, KeepEveryReaderOfAHostileLogAcrossBlocks) {
  // More readers than 16 bits count and more entries than one block holds.
  const auto name = [](size_t i) {
    return std::string("r").append(std::to_string(i % kReaders));
  };
  Entries entries;
  EntriesWriter writer(entries);
  for (size_t i = 0; i < kEntries; ++i) {
    // The cast wraps the SID at 65536 while the reader wraps at 70000, so the two drift apart and
    // a mix-up of entries shows.
    writer.add(static_cast<uint16_t>(i), name(i));
  }
  // Stops the test on a wrong size, since the lookups below reach up to the last entry.
  ASSERT_EQ(entries.size(), kEntries);
  EXPECT_EQ(entries.readers().size(), kReaders);
  // Entries 65535 and 65536 lie on either side of the 16-bit limit, with SIDs FFFF and 0000. The
  // last, 399999, must read as SID 1A7F of r49999.
  for (const size_t i :
       {size_t{0}, size_t{65535}, size_t{65536}, kReaders - 1, kEntries - 1}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(entry_at(entries, i),
              (LogEntry{sid_hex(static_cast<uint16_t>(i)), name(i)}));
  }
}

}  // namespace
}  // namespace core
