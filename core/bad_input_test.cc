// SPDX-License-Identifier: MIT
// The wrong and hostile files a user will hand over: each gives a correct
// result or a clear failure, in memory proportional to the input, without a
// crash or a hang.

#include <functional>
#include <random>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "log/entries.h"
#include "processing.h"
#include "test_util.h"

namespace core {
namespace {

constexpr size_t kMiB = size_t{1} << 20;

// Under an emulator each instruction costs some fifty times its native time,
// so the heavy inputs there are a tenth of their size; the checks stay.
#ifdef PELMORA_TESTS_UNDER_EMULATOR
constexpr size_t kHeavyShare = 10;
#else
constexpr size_t kHeavyShare = 1;
#endif

struct ChildRun {
  bool ok;
  size_t peak_bytes;
};

// Runs "work" in a child process, so that its peak memory can be measured
// apart from the other tests: whether it returned true, and the child's peak
// resident size. qemu's user mode hangs in a forked child, so there it runs
// in the test's own process, unmeasured.
ChildRun run_in_child(const std::function<bool()>& work) {
#ifdef PELMORA_TESTS_UNDER_EMULATOR
  return {work(), 0};
#else
  const pid_t pid = ::fork();
  if (pid == 0) {
    bool ok = false;
    try {
      ok = work();
    } catch (...) {
    }
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  return {WIFEXITED(status) && WEXITSTATUS(status) == 0,
          static_cast<size_t>(usage.ru_maxrss) * 1024};
#endif
}

void expect_peak_below(const ChildRun& run, size_t limit) {
#if defined(__SANITIZE_ADDRESS__) || defined(PELMORA_TESTS_UNDER_EMULATOR)
  // The sanitizer's shadow memory blurs the figure; the emulator has none.
  (void)run, (void)limit;
#else
  EXPECT_LT(run.peak_bytes, limit);
#endif
}

TEST(BadInput, EmptyFilesGiveEmptyResults) {
  ScopedTempDir dir;
  const std::string path = dir.write("empty", "");
  EXPECT_EQ(parse_log_file(path, /*dreambox_mode=*/false).size(), 0u);
  EXPECT_THAT(parse_html_mapping(path), testing::IsEmpty());
}

// A crash can leave a log ending in a long run of NUL bytes, a line that
// never ends: read in every mode without holding it.
TEST(BadInput, ALogEndingInARunOfNulBytesCostsNoMemoryForIt) {
  ScopedTempDir dir;
  std::string text = "(1843@0/0/0001/93:AB): found (5 ms) by r1 (x)\n";
  text.append(256 * kMiB / kHeavyShare, '\0');
  const std::string path = dir.write("crashed.log", text);
  text.clear();
  text.shrink_to_fit();
  const std::function<bool()> readings[] = {
      [&] { return parse_log_file(path, false).size() == 1; },
      [&] { return scan_answers(path, false).totals.answers == 1; },
      [&] {
        return scan_log_and_answers(path, false).answers.totals.answers == 1;
      },
  };
  for (const std::function<bool()>& reading : readings) {
    const ChildRun run = run_in_child(reading);
    EXPECT_TRUE(run.ok);
    expect_peak_below(run, 64 * kMiB);
  }
}

TEST(BadInput, BinaryFilesAreReadAsText) {
  std::mt19937 random(7);
  std::string binary(4 * kMiB, '\0');
  for (char& c : binary) {
    c = static_cast<char>(random());
    if (c == '@' || c == '&') c = 0;  // no SID but the one below
  }
  ScopedTempDir dir;
  const std::string log =
      dir.write("binary.log", binary + "\n(1@2/3/ABCD/ by r (\n" + binary);
  const Entries entries = parse_log_file(log, /*dreambox_mode=*/false);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entry_at(entries, 0), (LogEntry{"ABCD", "r", 1}));
  // Neither the old layout's marker nor a channel table is in it.
  EXPECT_EQ(parse_log_file(log, /*dreambox_mode=*/true).size(), 0u);
  EXPECT_THAT(parse_html_mapping(log), testing::IsEmpty());
}

TEST(BadInput, NulBytesAreCharactersOfTheLogAndDroppedFromThePage) {
  using namespace std::string_literals;
  const Entries entries =
      parse_log_text("(1@2/3/00AF/ by r\0x (\n\0\0(1@2/3/00B0/\0 by q (\n"s,
                     /*dreambox_mode=*/false);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entry_at(entries, 0), (LogEntry{"00AF", "r\0x"s, 1}));
  EXPECT_EQ(entry_at(entries, 1), (LogEntry{"00B0", "q", 1}));
  const std::string page =
      "<table width=720><tr><td>1</td></tr><tr><td>2</td></tr>"
      "<tr><td>1\0"
      "75</td><td>a</td><td>b</td><td>Ka\0nal</td></tr>"
      "</table>"s;
  EXPECT_EQ(parse_html_text(page), (SidMap{{"175", "Kanal"}}));
}

TEST(BadInput, TruncatedPageKeepsItsCompleteRows) {
  const std::string page =
      "<table width=720><tr><td>h</td></tr><tr><td>h</td></tr>"
      "<tr><td>3</td><td>a</td><td>b</td><td>Three</td></tr>"
      "<tr><td>4</td><td>a</td><td>b</td><td>Four</td></tr>"
      "<tr><td>5</td><td>a</td><td>b</td><td>Fi";
  const struct {
    size_t cut;
    SidMap map;
  } cases[] = {
      // The parser closes what the cut left open.
      {page.size(), {{"3", "Three"}, {"4", "Four"}, {"5", "Fi"}}},
      {page.size() - 2, {{"3", "Three"}, {"4", "Four"}, {"5", ""}}},
      {page.size() - 10, {{"3", "Three"}, {"4", "Four"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cut);
    EXPECT_EQ(parse_html_text(page.substr(0, c.cut)), c.map);
  }
}

TEST(BadInput, OneLineOf200MegabytesIsStreamed) {
  ScopedTempDir dir;
  const size_t size = 200 * kMiB / kHeavyShare;
  const std::string path = dir.path() + "/one line.log";
  {
    std::string line(size, 'x');
    line.replace(size - 40, 24, "(1@2/3/BEEF/ by far (P)");
    std::ofstream(path, std::ios::binary) << line;  // no line end at all
  }
  const ChildRun run = run_in_child([&] {
    const Entries entries = parse_log_file(path, /*dreambox_mode=*/false);
    return entries.size() == 1 &&
           entry_at(entries, 0) == LogEntry{"BEEF", "far", 1};
  });
  EXPECT_TRUE(run.ok);
  expect_peak_below(run, 3 * size);
}

TEST(BadInput, DeeplyNestedPagesNeitherCrashNorHang) {
  const struct {
    const char* name;
    std::string_view open;
    size_t entries;       // in the map of the 720-wide tables
    size_t site_entries;  // in the map the choice of readings keeps
  } cases[] = {
      {"tables", "<table>", 0, 0},
      {"bold", "<b>", 0, 0},
      // Each level a channel table whose third row holds the next one.
      {"channel tables",
       "<table width=720><tr><td>h<tr><td>h<tr><td>1<td>a<td>b<td>", 1, 1},
      // Each level a KingOfSat channel list inside the last one's name.
      {"channel lists", "<table class=fl><tr><td class=s>7<td class=ch>C", 0,
       1},
      // Each level a FlySat table inside the last one's header.
      {"FlySat headers",
       "<table><tr><td>Provider Name<br>Channel Name<td>SID<br>Encryption"
       "<td><td><td><td><td><td><td><td>",
       0, 0},
  };
  constexpr size_t kDepth = 300000 / kHeavyShare;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string page;
    for (size_t i = 0; i < kDepth; ++i) page += c.open;
    const std::function<bool()> readings[] = {
        [&] { return parse_html_text(page).size() == c.entries; },
        [&] {
          return read_channel_page_text(page, PageLayout::kAuto)
                     .sid_map.size() == c.site_entries;
        },
    };
    for (const std::function<bool()>& reading : readings) {
      const ChildRun run = run_in_child(reading);
      EXPECT_TRUE(run.ok);
      // The parser's tree costs some hundred bytes a byte of such a page,
      // never the square of the depth.
      expect_peak_below(run, 100 * page.size() + 64 * kMiB);
    }
  }
}

TEST(BadInput, PageOf50Megabytes) {
  std::string page = "<html><body>";
  size_t rows = 0;
  while (page.size() < 50 * kMiB / kHeavyShare) {
    page +=
        "<table width=\"720\" border><tr><td>h</td></tr><tr><td>h</td></tr>";
    for (int i = 0; i < 50; ++i, ++rows) {
      page += "<tr><td> " + std::to_string(rows % 65536) +
              "</td><td>&nbsp;</td><td>V</td><td><font face=Arial><b>"
              "<a href=\"https://www.lyngsat.example/c.html\">Channel " +
              std::to_string(rows) +
              "</a></b></font></td><td>&nbsp;</td></tr>\n";
    }
    page += "</table>\n";
  }
  ScopedTempDir dir;
  const std::string path = dir.write("big page.htm", page);
  const ChildRun run = run_in_child([&] {
    const SidMap map = parse_html_mapping(path);
    return map.size() == std::min<size_t>(rows, 65536) &&
           map.at("0") ==
               "Channel " + std::to_string((rows - 1) / 65536 * 65536);
  });
  EXPECT_TRUE(run.ok);
  // The parser's tree is some twenty times the page; nothing of ours on top.
  expect_peak_below(run, 40 * page.size());
}

}  // namespace
}  // namespace core
