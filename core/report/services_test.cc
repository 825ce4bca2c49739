// SPDX-License-Identifier: MIT

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "processing.h"
#include "test_util.h"

namespace core {
namespace {

// The lines of an oscam.services that the card server does not read as
// written: each must be a whole-line "#" comment, empty, a "[label]" of at
// most 63 bytes, or caid=, provid= or srvid= with a list of hex items of
// the card server's widths.
bool is_hex_list(std::string_view list, size_t digits) {
  // The body runs once even for an empty list, whose one item "" has no digits, so "caid=" with
  // nothing after it counts as malformed.
  do {
    const std::string_view item = list.substr(0, list.find(','));
    if (item.size() != digits ||
        item.find_first_not_of("0123456789ABCDEF") != std::string_view::npos) {
      return false;
    }
    // The last item has no comma after it, so its size plus one would pass the end; the minimum
    // stops there and leaves the list empty, which ends the loop.
    list.remove_prefix(std::min(list.size(), item.size() + 1));
  } while (!list.empty());
  return true;
}

bool is_valid_line(std::string_view line) {
  // A comment passes whatever its length, so the test of cut lines measures sizes itself.
  if (line.empty() || line.starts_with("#")) return true;
  if (line.starts_with("[")) {
    // For a lone "[" the subtraction wraps, but substr clamps the count and yields an empty label,
    // and the check for "]" refuses the line.
    const std::string_view label = line.substr(1, line.size() - 2);
    return line.ends_with("]") && !label.empty() && label.size() <= 63 &&
           label.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_.-") ==
               std::string_view::npos;
  }
  // The widths are those section_of passes to list_line. A line that starts with none of the keys
  // falls through to false, as would the tail of a name that had broken onto a line of its own.
  for (const auto& [key, digits] :
       {std::pair<std::string_view, size_t>{"caid=", 4},
        {"provid=", 6},
        {"srvid=", 4}}) {
    if (line.starts_with(key)) {
      return is_hex_list(line.substr(key.size()), digits);
    }
  }
  return false;
}

// Returns the lines themselves rather than a bool, so that a failed IsEmpty() prints them.
std::vector<std::string> malformed_lines(const std::string& text) {
  std::vector<std::string> malformed;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!is_valid_line(line)) malformed.push_back(line);
  }
  return malformed;
}

// A reader that served "sids" under CAID 0x0500 and PROVID "provid".
ReaderAnswers served(std::string name, std::vector<uint16_t> sids,
                     uint32_t provid = 0) {
  ReaderAnswers reader{std::move(name), {}, {}, {{0x0500, provid}}};
  // The true marks the SID as served, which has_group and group_of look for; a reader given no
  // SIDs here would get no section.
  for (uint16_t sid : sids) reader.sids.push_back({sid, 0, true, {}});
  return reader;
}

// The labels keep their brackets and the file's order, so an index into the result is the index of
// the group.
std::vector<std::string> section_labels(const std::string& text) {
  std::vector<std::string> labels;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("[")) labels.push_back(line);
  }
  return labels;
}

TEST(Services, OneGroupPerReaderThatServedWithItsSortedLists) {
  AnswerStats stats;
  stats.readers.push_back(served("hdplus_local", {0xEF11, 0x000E, 0xEF10}));
  // CAID 1843 comes twice and out of order, with two PROVIDs: the group's sets must give each CAID
  // and each PROVID once, ascending.
  stats.readers.back().served_ca = {
      {0x1843, 0}, {0x1830, 0x10}, {0x1843, 0x10}};
  // Its only SID was not served, so it gets no section and is not counted in the header's "2
  // groups".
  stats.readers.push_back({"timeouts_only", {}, {{0x1F57, 0, false, {}}}, {}});
  ReaderAnswers partly = served("partly", {0x0064});
  partly.sids.push_back({0x0065, 0, false, {}});  // only failed on it
  stats.readers.push_back(partly);
  // Served a SID too, yet must not appear: write_services walks only the named readers.
  stats.no_reader = served("", {0x0068});
  // The keys are decimal SIDs. 14 has an empty name and 61201 (EF11) no entry; both must give a
  // comment that ends after the hex.
  const SidMap page{{"61200", "RTL HD"}, {"14", ""}, {"100", "Name"}};
  const ServicesFile file =
      services_of(stats, &page, "pelmora-report 9", "oscam.log");
  EXPECT_EQ(file.text,
            "# oscam.services written by pelmora-report 9 from oscam.log: "
            "2 groups\n"
            "# 14 000E\n"
            "# 61200 EF10 RTL HD\n"
            "# 61201 EF11\n"
            "[hdplus_local]\n"
            "caid=1830,1843\n"
            "provid=000000,000010\n"
            "srvid=000E,EF10,EF11\n"
            "\n"
            "# 100 0064 Name\n"
            "[partly]\n"
            "caid=0500\n"
            "provid=000000\n"
            "srvid=0064\n");
  EXPECT_THAT(malformed_lines(file.text), testing::IsEmpty());
  EXPECT_THAT(file.notes, testing::IsEmpty());
  // Without a page, no channel comments.
  EXPECT_EQ(services_of(stats, nullptr, "w", "l").text,
            "# oscam.services written by w from l: 2 groups\n"
            "[hdplus_local]\ncaid=1830,1843\nprovid=000000,000010\n"
            "srvid=000E,EF10,EF11\n\n"
            "[partly]\ncaid=0500\nprovid=000000\nsrvid=0064\n");
}

TEST(Services, LabelsAreTheCardServersAndNeverRepeat) {
  const std::string long_name(70, 'A');
  AnswerStats stats;
  for (const std::string& name :
       {std::string("Sky.DE"), std::string("sky.de"), std::string("SKY.DE"),
        std::string("[dvn] #1"), std::string("ридер"), std::string("ZDF_z"),
        long_name, std::string(long_name).append("b"), std::string("r_2"),
        std::string("r"), std::string("R")}) {
    stats.readers.push_back(served(name, {1}));
  }
  const ServicesFile file = services_of(stats, nullptr, "w", "l");
  const std::string cut(63, 'a');
  // The label is lowered, replaced byte by byte and cut before it is made unique: five Cyrillic
  // letters of two bytes each give ten "_". The second long name differs only past byte 63, so it
  // keeps 61 bytes and takes "_2". "R" becomes "r", which is taken, and "r_2" is a reader's own
  // label, so it gets "r_3".
  EXPECT_EQ(
      section_labels(file.text),
      (std::vector<std::string>{"[sky.de]", "[sky.de_2]", "[sky.de_3]",
                                "[_dvn___1]", "[__________]", "[zdf_z]",
                                std::string("[").append(cut).append("]"),
                                std::string("[").append(cut, 2).append("_2]"),
                                "[r_2]", "[r]", "[r_3]"}));
  EXPECT_THAT(malformed_lines(file.text), testing::IsEmpty());
}

TEST(Services, ManyReadersOfOneLabelGetLabelsOfTheirOwn) {
  // Labels past the first 63 bytes are the same; the suffixes make them
  // differ, also when a reader's own label looks like one.
  AnswerStats stats;
  // As long as a label may be, so the number appended to it below is cut off and all 10000 readers
  // ask for the same label.
  const std::string common(63, 'x');
  stats.readers.push_back(served(common.substr(0, 61) + "_3", {1}));
  for (int i = 0; i < 10000; ++i) {
    stats.readers.push_back(served(common + std::to_string(i), {1}));
  }
  const std::vector<std::string> labels =
      section_labels(services_of(stats, nullptr, "w", "l").text);
  ASSERT_EQ(labels.size(), 10001u);
  EXPECT_EQ(std::set<std::string>(labels.begin(), labels.end()).size(),
            labels.size());
  const auto label = [&](size_t kept, std::string_view suffix) {
    return std::string("[").append(common, 0, kept).append(suffix);
  };
  EXPECT_EQ(labels[1], label(63, "]"));
  EXPECT_EQ(labels[2], label(61, "_2]"));
  // The third reader of the common label finds "_2" taken by the second and "_3" by the very first
  // group, so it moves on to "_4". From there each reader's suffix is one higher.
  EXPECT_EQ(labels[3], label(61, "_4]"));
  // Reader i has suffix i + 2 from i = 2 on, so the last, 9999, has "_10001"; those six bytes
  // leave 57 of the label.
  EXPECT_EQ(labels.back(), label(57, "_10001]"));
}

TEST(Services, NotesWhatTheCardServerWillNotRead) {
  // The first reader served "first_sids" SIDs, the others one each.
  const struct {
    int groups;
    uint16_t first_sids;
    std::vector<std::string> notes;
  } cases[] = {
      {1, 1, {}},
      {64, 1, {}},
      {65,
       1,
       {"the card server reads at most 64 groups and will ignore the 1 "
        "after [r63]"}},
      // The groups' note first, then each group's.
      {66,
       3300,
       {"the card server reads at most 64 groups and will ignore the 2 "
        "after [r63]",
        "[r0] lists 25 SIDs fewer than it served: the card server reads no "
        "line longer than 16383 bytes"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.groups);
    AnswerStats stats;
    for (int i = 0; i < c.groups; ++i) {
      std::vector<uint16_t> sids(i == 0 ? c.first_sids : 1);
      for (size_t s = 0; s < sids.size(); ++s) {
        sids[s] = static_cast<uint16_t>(s + 1);
      }
      stats.readers.push_back(
          served(std::string("r").append(std::to_string(i)), sids));
    }
    const ServicesFile file = services_of(stats, nullptr, "w", "l");
    EXPECT_THAT(file.text, testing::StartsWith(
                               "# oscam.services written by w from l: " +
                               std::to_string(c.groups) +
                               (c.groups == 1 ? " group\n" : " groups\n")));
    EXPECT_EQ(file.notes, c.notes);
  }
}

TEST(Services, NoLineTheCardServerWouldCut) {
  // 3275 SIDs fill "srvid=" and 16375 bytes of list; the rest is left out,
  // never cut inside a SID that the card server would read as another.
  AnswerStats stats;
  std::vector<uint16_t> many(3300);
  for (size_t i = 0; i < many.size(); ++i) many[i] = static_cast<uint16_t>(i);
  stats.readers.push_back(served("wide", many));
  std::vector<CaEntry>& ca = stats.readers.back().served_ca;
  for (uint32_t provid = 0; provid < 3000; ++provid) {
    // served() already put PROVID 0 in the list; the group's set merges the two, which leaves
    // 3000. The line takes 7 + 6n + (n - 1) bytes, so 2339 fit in 16379 and 661 are left out.
    ca.push_back({0x0500, provid});
  }
  // A channel name of 20000 bytes, two-byte letters after an "a".
  std::string long_name = "a";
  while (long_name.size() < 20000) long_name += "Ж";
  const SidMap page{{"0", long_name}, {"1", "One"}};
  const ServicesFile file =
      services_of(stats, &page, "w", "a\nb\r[c]\u2028\x85\xFF.log");
  std::istringstream lines(file.text);
  std::string line;
  std::getline(lines, line);
  // U+2028 is three bytes but one character, so it becomes one "?"; the stray bytes 0x85 and 0xFF
  // become one each.
  EXPECT_EQ(line,
            "# oscam.services written by w from a?b?[c]???.log: 1 "
            "group");
  std::getline(lines, line);
  // "# 0 0000 " takes 9 bytes and leaves 16374 for the name. The "a" puts each two-byte letter at
  // an odd offset, so 8186 letters end at 16373 and the next would straddle the limit.
  EXPECT_EQ(line.size(), 16382u);  // the cut letter left out whole
  EXPECT_THAT(line, testing::StartsWith("# 0 0000 aЖЖ"));
  for (; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 16383u) << line.substr(0, 20);
    if (line.starts_with("srvid=")) {
      EXPECT_THAT(line, testing::EndsWith(",0CCA"));  // SID 3274, the 3275th
    }
  }
  EXPECT_THAT(malformed_lines(file.text), testing::IsEmpty());
  // In the order section_of writes the lists. The single CAID fits, and a shortened channel
  // comment brings no note.
  EXPECT_THAT(file.notes,
              testing::ElementsAre(
                  "[wide] lists 661 PROVIDs fewer than it served: the card "
                  "server reads no line longer than 16383 bytes",
                  "[wide] lists 25 SIDs fewer than it served: the card "
                  "server reads no line longer than 16383 bytes"));
}

}  // namespace
}  // namespace core
