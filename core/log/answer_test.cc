// SPDX-License-Identifier: MIT

#include "log/answer.h"

#include <array>
#include <atomic>
#include <chrono>
#include <exception>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "log/log_reader.h"
#include "log/reference_answers.h"
#include "log/reference_scan.h"
#include "log/scan.h"
#include "log/shared_reading.h"
#include "log_lines.h"
#include "processing.h"
#include "test_util.h"

namespace core {
namespace {

// These tests pin how one answer line is read and how a whole log's answers are counted by reader.
// The first two feed read_answer the part of a line from its key on, against values written by
// hand and against read_answer_plain. The rest build log text, scan it from memory or from a
// temporary file, and compare the AnswerStats with hand-worked counts, with the reference
// functions or with another scan of the same text. Generated logs start from constant seeds, and
// expected values are computed from the text itself, so how it is cut into pieces, reads and
// threads must not change the result.
TEST(Answer, ReadsStatusTimeAndReadersOfEachShape) {
  using S = AnswerStatus;
  const struct {
    std::string_view rest;  // the line after its SID group
    // nullopt marks a rest that holds no answer at all; its ms and readers are then not compared.
    std::optional<S> status;
    // Too large a time is held at the top of 32 bits instead of wrapping: 99999999999 must read as
    // 4294967295.
    uint32_t ms;
    // The whole label with its commas, as in "cs.example-01,peer_fr2"; read_answer does not split
    // it into names. Empty when no label follows the time.
    std::string_view readers;
  } cases[] = {
      {"93:6D1F): found (245 ms) by hdplus_local - RTL HD", S::kFound, 245,
       "hdplus_local"},
      {"93:0B7E): found (198 ms) by hdplus_local (P/1/2/2) - RTL HD", S::kFound,
       198, "hdplus_local"},
      {"48:FEDC): not found (2 ms) by emulator (F/2/2/2) - TC Cult HD",
       S::kNotFound, 2, "emulator"},
      {"89:8A3C): found (310 ms) by skyde_card(btun 1833) - Sky Cinema",
       S::kFound, 310, "skyde_card"},
      {"8D:ABCD): timeout (3000 ms) by cs.example-01,peer_fr2 (F/2/2/2)",
       S::kTimeout, 3000, "cs.example-01,peer_fr2"},
      {"50:5A6B): found (921 ms) by Reader-1 - Первый канал HD (real 921 ms)",
       S::kFound, 921, "Reader-1"},
      {"8D:1357:0F06:Sky Sports): found (95 ms) by nds_local - Sky (cwc OK)",
       S::kFound, 95, "nds_local"},
      {"48:FEDC): found (4 ms) by emulator (of 1 avail 1)", S::kFound, 4,
       "emulator"},
      {"49:7A1C): rejected group (0 ms) (no matching reader)", S::kRejected, 0,
       ""},
      {"49:7A1C): rejected (0 ms) by r", S::kRejected, 0, "r"},
      {"40:1BF9): found (0 ms) by Reader-1", S::kFound, 0, "Reader-1"},
      // The label ends at white space of any kind, or at "(".
      {"40:1BF9): found (0 ms) by r1\t- X", S::kFound, 0, "r1"},
      {"40:1BF9): found (0 ms) by r1\u00A0- X", S::kFound, 0, "r1"},
      {"40:1BF9): found (0 ms) by r1\u2003- X", S::kFound, 0, "r1"},
      {"40:1BF9): found (0 ms) by r1\v- X", S::kFound, 0, "r1"},
      {"40:1BF9): found (0 ms) by r1\u3000", S::kFound, 0, "r1"},
      {"40:1BF9): found (0 ms) by r1\u180E", S::kFound, 0, "r1\u180E"},
      {"40:1BF9): cache1 (0 ms) by a", S::kCache, 0, "a"},
      {"40:1BF9): cache2 (1 ms) by a", S::kCache, 1, "a"},
      {"40:1BF9): cache3 (1 ms) by a", S::kCache, 1, "a"},
      {"40:1BF9): cache4 (1 ms) by a", S::kOther, 1, "a"},
      {"40:1BF9): sleeping (0 ms) by a", S::kOther, 0, "a"},
      {"40:1BF9): fake (0 ms) by a", S::kOther, 0, "a"},
      {"40:1BF9): no card (7 ms) by a", S::kOther, 7, "a"},
      {"40:1BF9): Found (7 ms) by a", S::kOther, 7, "a"},
      {"40:1BF9):found\t(7 ms) by a", S::kFound, 7, "a"},
      {"40:1BF9): found  (7 ms) by a", S::kFound, 7, "a"},
      // The reader must follow the time right away, as " by ".
      {"40:1BF9): found (7 ms)  by a", S::kFound, 7, ""},
      {"40:1BF9): found (7 ms) by ", S::kFound, 7, ""},
      {"40:1BF9): found (7 ms) by (x)", S::kFound, 7, ""},
      {"40:1BF9): found (7 ms)", S::kFound, 7, ""},
      {"40:1BF9): found (99999999999 ms) by a", S::kFound, 4294967295, "a"},
      // The first "(N ms)" after white space ends the status.
      {"40:1BF9): not (1 ms) found (2 ms) by a", S::kOther, 1, ""},
      // No answer: no ")", no status, no time, or a cut line.
      {"40:1BF9)", std::nullopt, 0, ""},
      {"40:1BF9) csphash 1A2B", std::nullopt, 0, ""},
      {"40:1BF9): (5 ms) by a", std::nullopt, 0, ""},
      {"40:1BF9): found (5ms) by a", std::nullopt, 0, ""},
      {"40:1BF9): found (ms) by a", std::nullopt, 0, ""},
      {"40:1BF9): found(5 ms) by a", std::nullopt, 0, ""},
      {"40:1BF9): found (2", std::nullopt, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rest);
    const std::optional<Answer> answer = read_answer(c.rest);
    // This must be an ASSERT: once both sides agree on having a value, the one check of "answer"
    // below also covers the dereference of c.status.
    ASSERT_EQ(answer.has_value(), c.status.has_value());
    if (!answer) continue;
    EXPECT_EQ(answer->status, *c.status);
    EXPECT_EQ(answer->ms, c.ms);
    EXPECT_EQ(answer->readers, c.readers);
  }
}

// Holds only that the two readers agree, on whole and cut rests alike; a mistake shared by both
// would pass here, so the values themselves rest on the table in the test above.
TEST(Answer, UsualShapeReadsAsThePlainReading) {
  // The benchmark's lines, and rests pieced at random from what the masks
  // turn on, of every length around the 64 bytes they cover and the room
  // read past them.
  std::vector<std::string> rests;
  bench::Random random(7);
  for (int i = 0; i < 300; ++i) {
    std::string line;
    // Even turns take one generator and odd turns the other, 150 lines of each.
    if (i % 2 == 0) {
      bench::append_log_line(random, line);
    } else {
      bench::append_mixed_line(random, line);
    }
    const size_t at = line.find('@');
    if (at == std::string::npos) continue;
    // substr throws when its start lies past the line's end, so a generated line with an "@" needs
    // at least 12 characters after it.
    rests.push_back(line.substr(at + 13));
  }
  // Whole tokens stand beside near misses: "(5ms)" lacks the space, " ms)" lacks its number and
  // bracket, "(" and ")" come alone, and the times run to seven and eight digits. Joined at random
  // they give both well-formed rests and ones that break off or repeat a part.
  const std::string_view fragments[] = {"8D:ABCD",
                                        "):",
                                        ")",
                                        ":",
                                        " ",
                                        "  ",
                                        "\t",
                                        "(",
                                        "found",
                                        "not found",
                                        "cache1",
                                        "rejected group",
                                        "timeout",
                                        "(12 ms)",
                                        " (7 ms)",
                                        "(1234567 ms)",
                                        "(12345678 ms)",
                                        "(0 ms)",
                                        "(5ms)",
                                        " ms)",
                                        "0",
                                        "99",
                                        " by ",
                                        "by",
                                        "a,b",
                                        "Reader-1",
                                        ",",
                                        " - Sky",
                                        "\xC2\xA0",
                                        "\xE3\x80\x80",
                                        "\xC3\xA9",
                                        "\x01",
                                        "x"};
  for (int i = 0; i < 20000; ++i) {
    std::string rest;
    // From 0 to 23 pieces, so the empty rest comes up too.
    const size_t pieces = random.next() % 24;
    for (size_t j = 0; j < pieces; ++j) {
      rest += fragments[random.next() % std::size(fragments)];
    }
    rests.push_back(rest);
  }
  const std::string usual = "8D:9ECDDDE89D748D63970515BDF888F1B9): found ";
  // "usual" is 44 bytes long. In the first form the padding sits in the status, with "(" at offset
  // 45 + pad; in the second it sits before the key, with "(" at 44 + pad. So "(" lands exactly on
  // offset 64 at pad 19 and pad 20, and the forty steps carry the time and the label across that
  // edge from well before it to well past it.
  for (size_t pad = 0; pad < 40; ++pad) {
    rests.push_back(usual + std::string(pad, 'x') + " (12 ms) by r");
    rests.push_back(std::string(pad, 'x') + usual + "(12 ms) by " +
                    std::string(pad, 'r') + "(x)");
  }
  for (const std::string& full : rests) {
    // Every cut, so that each part of the shape meets the rest's end: in a
    // buffer of its exact size, where a read past the end is one that the
    // address sanitizer sees (a string's terminating zero would hide it).
    for (size_t length = 0; length <= full.size(); ++length) {
      const std::vector<char> exact(full.begin(), full.begin() + length);
      // At length 0 the vector is empty and data() may be null, so read_answer must cope with an
      // empty view that points nowhere.
      const std::string_view rest(exact.data(), exact.size());
      SCOPED_TRACE(rest);
      // The optionals are compared whole: having no answer must match as well. ASSERT ends the
      // test at the first difference, which the trace shows, instead of reporting each of its
      // longer cuts again.
      ASSERT_TRUE(read_answer(rest) == read_answer_plain(rest));
    }
  }
}

// The readers' names and each one's counts, for compact comparisons.
std::vector<std::pair<std::string, uint64_t>> answers_by_reader(
    const AnswerStats& stats) {
  // Keeps the order of stats.readers, which callers compare against as well as the counts.
  std::vector<std::pair<std::string, uint64_t>> readers;
  for (const ReaderAnswers& reader : stats.readers) {
    readers.emplace_back(reader.reader, reader.counts.answers);
  }
  if (stats.no_reader) {
    // A label ends at "(", so no reader read from a log can be called "(none)" and be mistaken for
    // this entry, which comes last.
    readers.emplace_back("(none)", stats.no_reader->counts.answers);
  }
  return readers;
}

// Six lines, three answers. The first credits a and b and skips the empty name between the commas;
// the second credits b; the third has only a comma for a label and goes to no reader. The request
// has no status, the "&" line belongs to the other layout and the last line is cut inside its
// time. The line ends "\r\n", "\r" and "\n" all separate lines.
TEST(AnswerScan, CountsEachLineOnceAndForEachReaderItNames) {
  const AnswerStats stats = scan_answers_text(
      "x (0500@032830/0000/1F57/8D:AB): timeout (3000 ms) by a,,b (F)\r\n"
      "x (0500@032830/0000/1F57/8D:AB): found (10 ms) by b\r"
      "x (0500@032830/0000/1F58/8D:AB): found (11 ms) by ,\n"
      "x (0500@032830/0000/1F58/8D:AB) request\n"
      "x (0500&032830/1F58/8D:AB): found (12 ms) by c\n"
      "x (0500@032830/0000/1F59/8D:AB): found (12",
      false);
  EXPECT_EQ(answers_by_reader(stats),
            (std::vector<std::pair<std::string, uint64_t>>{
                {"a", 1}, {"b", 2}, {"(none)", 1}}));
  // The totals count lines, not credits: 3 here, while the readers' own counts add up to 4 because
  // one timeout names two readers.
  EXPECT_EQ(stats.totals.answers, 3u);
  EXPECT_EQ(stats.totals.timeout, 1u);
  EXPECT_EQ(stats.totals.found, 2u);
  // Only found answers add their time: b's timeout of 3000 ms is left out and the 10 ms of its one
  // found answer remain.
  EXPECT_EQ(stats.readers[1].counts.found_ms_total, 10u);
  // Two answers of b for SID 1F57 share one record. The timeout comes first and the later found
  // answer still turns "served" on.
  ASSERT_EQ(stats.readers[1].sids.size(), 1u);
  EXPECT_EQ(stats.readers[1].sids[0].sid, 0x1F57);
  EXPECT_TRUE(stats.readers[1].sids[0].served);
  EXPECT_FALSE(stats.readers[0].sids[0].served);  // a timeout serves nothing

  // With the flag set the layouts change places: the "&" line counts and the "@" line does not.
  const AnswerStats old = scan_answers_text(
      "x (0500@032830/0000/1F57/8D:AB): found (10 ms) by b\n"
      "x (0500&032830/1F58/8D:AB): found (12 ms) by c\n",
      true);
  EXPECT_EQ(answers_by_reader(old),
            (std::vector<std::pair<std::string, uint64_t>>{{"c", 1}}));
}

// The X and Y names are 19 bytes long and differ only at the tenth, so length and both ends agree.
// The 16-byte name has the same two ends but another length, and in the 15-byte one the first and
// last eight bytes overlap. Only the repeated X name may reach a count of 2.
TEST(AnswerScan, ReadersAlikeAtBothEndsStayApart) {
  // Past sixteen bytes a name's first and last eight leave its middle out.
  const AnswerStats stats = scan_answers_text(
      "x (0500@032830/0000/1F57/8D:AB): found (1 ms) by abcdefgh-X-12345678\n"
      "x (0500@032830/0000/1F57/8D:AB): found (2 ms) by abcdefgh-Y-12345678\n"
      "x (0500@032830/0000/1F57/8D:AB): found (3 ms) by abcdefgh-X-12345678\n"
      "x (0500@032830/0000/1F57/8D:AB): found (4 ms) by abcdefgh12345678\n"
      "x (0500@032830/0000/1F57/8D:AB): found (5 ms) by abcdefgh2345678\n",
      false);
  EXPECT_EQ(
      answers_by_reader(stats),
      (std::vector<std::pair<std::string, uint64_t>>{{"abcdefgh-X-12345678", 2},
                                                     {"abcdefgh-Y-12345678", 1},
                                                     {"abcdefgh12345678", 1},
                                                     {"abcdefgh2345678", 1}}));
}

TEST(AnswerScan, ReadsTheCleanedLineAndLeavesOutOfRangeCaUnserved) {
  // The literal is broken after \xFF because a hex escape takes in as many hex digits as follow,
  // so "\xFF00" would be one escape. Once the bad byte is dropped the CAID reads 0500, and with
  // \xC3 dropped the first line names the same reader "r" as the other two.
  const AnswerStats stats = scan_answers_text(
      "x (05\xFF"
      "00@032830/0000/1F57/8D:AB): found (10 ms) by r\xC3\n"
      "x (10500@032830/0000/1F58/8D:AB): found (10 ms) by r\n"
      "x (0500@1032830/0000/1F59/8D:AB): cache1 (0 ms) by r\n",
      false);
  ASSERT_EQ(stats.readers.size(), 1u);
  const ReaderAnswers& r = stats.readers[0];
  EXPECT_EQ(r.reader, "r");
  // An out-of-range CAID or provider does not discard the answer: all three lines count, and their
  // SIDs are listed.
  EXPECT_EQ(r.counts.answers, 3u);
  ASSERT_EQ(r.sids.size(), 3u);
  EXPECT_TRUE(r.sids[0].served);
  EXPECT_FALSE(r.sids[1].served);
  EXPECT_FALSE(r.sids[2].served);
  // 10500 does not fit in 16 bits and 1032830 has a seventh digit, so neither line adds a pair
  // here, nor marks its SID as served, though both have a status that serves.
  EXPECT_EQ(r.served_ca, (std::vector<CaEntry>{{0x0500, 0x032830}}));
}

// The second line's label stops at the tab, so only b answers for 1F58. The third names b before
// a, which must not change the readers' order, fixed by the first line.
TEST(AnswerScan, EveryReaderOfAnAnswerIsCreditedWithItsCaSystem) {
  const AnswerStats stats = scan_answers_text(
      "x (0500@032830/0000/1F57/8D:AB): found (10 ms) by a,b\n"
      "x (0500@032830/0000/1F58/8D:AB): found (10 ms) by b\ta\n"
      "x (1843@000000/0000/EF10/8D:AB): cache1 (0 ms) by b,a\n",
      false);
  ASSERT_EQ(stats.readers.size(), 2u);
  // Checked apart from the file below, whose caid and provid lines list the two kinds of value
  // separately and so no longer show which provider went with which CAID.
  EXPECT_EQ(stats.readers[0].served_ca,
            (std::vector<CaEntry>{{0x0500, 0x032830}, {0x1843, 0}}));
  EXPECT_EQ(stats.readers[1].served_ca,
            (std::vector<CaEntry>{{0x0500, 0x032830}, {0x1843, 0}}));
  const ServicesFile file = services_of(stats, nullptr, "w", "l");
  // The lists are in rising order, each value once. 1F58 is missing from a and present in b, which
  // shows that SIDs stay with the reader that answered.
  EXPECT_THAT(file.text, testing::HasSubstr("[a]\ncaid=0500,1843\n"
                                            "provid=000000,032830\n"
                                            "srvid=1F57,EF10\n"));
  EXPECT_THAT(file.text, testing::HasSubstr("[b]\ncaid=0500,1843\n"
                                            "provid=000000,032830\n"
                                            "srvid=1F57,1F58,EF10\n"));
}

TEST(AnswerScan, FirstReaderAndSidZeroAreCountedLikeAnyOther) {
  // The first reader's index and SID 0000 make the smallest pair there is.
  std::string text;
  // i % 3 and i % 2 together repeat after six lines, so all six pairs of SID and reader occur,
  // 3000 / 6 = 500 times each, and each reader gets 1500 answers.
  for (int i = 0; i < 3000; ++i) {
    text += "x (0500@032830/0000/" + sid_hex(static_cast<uint16_t>(i % 3)) +
            "/8D:AB): found (1 ms) by r" + std::to_string(i % 2) + "\n";
  }
  const AnswerStats stats = scan_answers_text(text, false);
  ASSERT_EQ(stats.readers.size(), 2u);
  for (const ReaderAnswers& reader : stats.readers) {
    SCOPED_TRACE(reader.reader);
    ASSERT_EQ(reader.sids.size(), 3u);
    EXPECT_EQ(reader.counts.found, 1500u);
    for (const SidAnswers& sid : reader.sids) {
      EXPECT_EQ(sid.counts.found, 500u) << sid.sid;
    }
  }
  EXPECT_EQ(stats.readers[0].sids[0].sid, 0);
}

TEST(AnswerScan, ReadersOfOneFingerprintKeepTheirOwnCounts) {
  // Two readers whose pairs start at one slot with one fingerprint: the
  // second one's answers must not count for the first.
  const auto [first, second] = readers_of_one_fingerprint();
  std::string text;
  const auto answer = [&text](uint32_t reader, const char* status) {
    text += "x (0500@032830/0000/" + sid_hex(scattered_sid(reader)) +
            "/8D:AB): " + status + " (1 ms) by r" + std::to_string(reader) +
            "\n";
  };
  // Readers answer in the order of their numbers, so "r5" gets index 5 and the numbers can index
  // stats.readers below. That holds only if no number is left out, hence the walk from 0 instead
  // of just the two readers of interest.
  for (uint32_t reader = 0; reader <= second; ++reader) answer(reader, "found");
  answer(second, "timeout");
  const AnswerStats stats = scan_answers_text(text, false);
  ASSERT_EQ(stats.readers.size(), size_t{second} + 1);
  // Were the two pairs taken for one, the second reader's answers would be added here and the
  // count would pass 1.
  EXPECT_EQ(stats.readers[first].counts.answers, 1u);
  EXPECT_EQ(stats.readers[second].counts.answers, 2u);
  EXPECT_TRUE(stats == reference_answers(text, false));
}

// "stats" without each reader's first and last answer's times.
AnswerStats without_times(AnswerStats stats) {
  for (ReaderAnswers& reader : stats.readers) {
    reader.first_answer = reader.last_answer = std::nullopt;
  }
  if (stats.no_reader) {
    stats.no_reader->first_answer = stats.no_reader->last_answer = std::nullopt;
  }
  return stats;
}

// Every reading of the log at "path", whose text is "text", on 1, 2, 3 and
// 8 threads: the report's alone, the answers alone (with and without their
// times), and the window's of both, gives what the references give.

void expect_shared_readings(const std::string& path, std::string_view text,
                            bool dreambox_mode, size_t read_size,
                            const AnswerStats& expected) {
  const ReferenceScan scan = reference_scan(text, dreambox_mode);
  const AnswerStats untimed = without_times(expected);
  for (const size_t threads : {1, 2, 3, 8}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    EXPECT_TRUE(reference_form(scan_log_with(
                    path, dreambox_mode, /*with_ca_entries=*/true,
                    fastest_line_pass(), kPieceSize, read_size, threads)) ==
                scan);
    EXPECT_TRUE(scan_answers_with(path, dreambox_mode, read_size, nullptr,
                                  threads) == expected);
    EXPECT_TRUE(scan_answers_with(path, dreambox_mode, read_size, nullptr,
                                  threads, fastest_line_pass(), {},
                                  AnswerTimes::kLeftOut) == untimed);
    const LogAndAnswers read =
        scan_log_and_answers_with(path, dreambox_mode, read_size, threads);
    EXPECT_TRUE(reference_form(read.scan) == scan);
    EXPECT_TRUE(read.answers == expected);
  }
}

TEST(AnswerScan, ReadersFirstSeenInAnyPieceOfAnyReadKeepTheirOrder) {
  // Some 6 MiB: 4000 readers, each first answering in a line of its own
  // among lines of readers already seen, so that first answers fall in
  // every piece and read, which the threads take as they come free.
  std::string text;
  bench::Random random(11);
  for (int reader = 0; reader < 4000; ++reader) {
    text += "x (0500@032830/0000/" + sid_hex(static_cast<uint16_t>(reader)) +
            "/8D:AB): found (5 ms) by reader" + std::to_string(reader) + "\n";
    for (int i = 0; i < 8; ++i) bench::append_log_line(random, text);
  }
  while (text.size() < (size_t{6} << 20)) {
    bench::append_log_line(random, text);
  }
  ScopedTempDir dir;
  const std::string path = dir.write("log.txt", text);
  const AnswerStats expected = reference_answers(text, false);
  ASSERT_GE(expected.readers.size(), 4000u);
  EXPECT_TRUE(scan_answers_text(text, false) == expected);
  for (const size_t read_size : {size_t{1} << 20, size_t{4} << 20}) {
    SCOPED_TRACE(read_size);
    for (int run = 0; run < 3; ++run) {
      EXPECT_TRUE(scan_answers_with(path, false, read_size) == expected);
    }
    expect_shared_readings(path, text, false, read_size, expected);
  }
}

TEST(AnswerScan, TheFileSharedOutToTwoThreadsGivesWhatOneScanGives) {
  // Lines of every answer shape, many readers and SIDs, lines cut by reads
  // at every place, and reads of many pieces, which the threads take as
  // they come free.
  std::string text;
  bench::Random random(3);
  for (int i = 0; i < 3000; ++i) bench::append_log_line(random, text);
  for (int i = 0; i < 3000; ++i) bench::append_mixed_line(random, text);
  // Each line names two readers, one of r0 to r12 and one of s0 to s4, so a line lost or doubled
  // at a cut shows in two readers' counts.
  for (int i = 0; i < 200; ++i) {
    text += "x (0500@032830/0000/" + sid_hex(static_cast<uint16_t>(i % 37)) +
            "/8D:AB): found (" + std::to_string(i) + " ms) by r" +
            std::to_string(i % 13) + ",s" + std::to_string(i % 5) + "\n";
  }
  ScopedTempDir dir;
  const std::string path = dir.write("log.txt", text);
  for (const bool dreambox_mode : {false, true}) {
    // Taken from the in-memory scan, not from the reference: this test holds only that dividing
    // the file changes nothing.
    const AnswerStats expected = scan_answers_text(text, dreambox_mode);
    // Keeps the comparison from being empty: two scans that found nothing would be equal too. It
    // must hold in both modes, and the loop's own "@" lines count only when dreambox_mode is
    // false.
    ASSERT_GT(expected.readers.size(), 5u);
    for (const size_t read_size :
         {size_t{1}, size_t{7}, size_t{100}, size_t{4096}, size_t{4} << 20}) {
      SCOPED_TRACE(read_size);
      EXPECT_TRUE(scan_answers_with(path, dreambox_mode, read_size) ==
                  expected);
    }
  }
}

// A log of lines pieced at random from the fragments the answer scan's
// shortcuts turn on.
std::string pieced_answers(uint32_t seed, size_t lines) {
  bench::Random random(seed);
  const auto pick = [&random](const auto& options) {
    return options[random.below(std::size(options))];
  };
  // Beside plain values are "010500", which exceeds 16 bits, and "0e00" in lower case. The
  // providers below include eight-digit spellings of values that also come with six digits.
  const char* const kCaids[] = {"0500", "1843",   "0B00",
                                "4AB0", "010500", "0e00"};
  const char* const kProvids[] = {"000000", "032830", "03283A", "00000000",
                                  "00032830"};
  const char* const kSids[] = {"0000", "FFFF", "EF10", "ef11", "1F57"};
  const char* const kAfterGroup[] = {"93:6D1F): ", "93:6D1F):", "8D:AB) ",
                                     "8D:13:0F06:Sky): ", "8D:AB):  "};
  const char* const kStatuses[] = {
      "found",     "cache1",  "cache2",   "cache3",         "cache4",
      "not found", "timeout", "rejected", "rejected group", "Found",
      "sleeping",  "",        " found",   "(5 ms)",         "fake"};
  const char* const kSpaces[] = {" ", "  ", "\t", "\u00A0", "\u3000", ""};
  const char* const kTimes[] = {"(0 ms)",           "(245 ms)", "(3000 ms)",
                                "(99999999999 ms)", "(5ms)",    "(12"};
  // "r1" stands twice, which doubles its share and makes a label that names one reader twice more
  // likely. The empty part gives labels such as "a,,r1", or ones with no name at all.
  const char* const kParts[] = {
      "r1", "READER-1", "a", "Zz_9", "x.y-1", "", "r1", "abcdefgh-Z-12345678"};
  const char* const kLabelEnds[] = {
      "",  " - RTL HD", "\t- X", "\u00A0- X", "(btun 1833)", " (P/1/2/2) - X",
      "(", " (cwc OK)"};
  const char* const kLineEnds[] = {"\n", "\r\n", "\r"};
  std::string text;
  for (size_t i = 0; i < lines; ++i) {
    text += "2024/03/02 20:15:07 4A3B2C1D c      (ecm) client ";
    // About a quarter of the lines use "&" and leave out the "0000" group, so a log gives answers
    // with dreambox_mode on as well as off.
    const bool old_layout = random.below(4) == 0;
    // The order in which the operands of "+" are evaluated is unspecified, so the picks may be
    // drawn in another order under another compiler and one seed may give other text. Expected
    // values must therefore be computed from the returned text, never written down. The leading
    // std::string makes the first "+" a string operation.
    text += std::string("(") + pick(kCaids) + (old_layout ? "&" : "@") +
            pick(kProvids) + (old_layout ? "/" : "/0000/") + pick(kSids) + "/" +
            pick(kAfterGroup) + pick(kStatuses) + pick(kSpaces) + pick(kTimes);
    if (random.below(5) != 0) {
      text += " by ";
      // One to three parts, with a comma after each but the last.
      for (size_t part = random.below(3) + 1; part > 0; --part) {
        text += pick(kParts);
        if (part > 1) text += ",";
      }
      text += pick(kLabelEnds);
    }
    // Neither byte forms a character here: \xFF cannot occur in UTF-8 and \xC3 needs a following
    // byte, but a line end comes next. Put after the label or the time, they test the cleaning at
    // the very end of a line.
    if (random.below(50) == 0) text += "\xFF\xC3";
    text += pick(kLineEnds);
  }
  return text;
}

// What the line pass below gives the SIDs that count CAIDs to, on its
// call "late_pass", counted by "passes".
std::promise<SidSet>* late_sids;
SidSet late_sids_value;
std::atomic<int> passes, late_pass;

size_t pass_giving_sids_late(std::string_view text, char marker,
                             std::vector<MarkedLine>& lines) {
  if (++passes == late_pass) late_sids->set_value(late_sids_value);
  return fastest_line_pass()(text, marker, lines);
}

// The SIDs that count CAIDs, given before the log is read, partway through
// it and after it, on one and three threads, give what they give when
// known at the start; a failure to give them is thrown.
void expect_caid_sids_coming_late(const std::string& path, bool dreambox_mode,
                                  const SidSet& caid_sids,
                                  const AnswerStats& expected) {
  for (const int when : {1, 20, 1 << 30}) {
    for (const size_t threads : {1, 3}) {
      SCOPED_TRACE(testing::Message() << "given at pass " << when << ", "
                                      << threads << " threads");
      std::promise<SidSet> sids;
      late_sids = &sids;
      late_sids_value = caid_sids;
      passes = 0;
      late_pass = when;
      const std::shared_future<SidSet> coming = sids.get_future().share();
      // Past every pass: given once the log is read (the merge waits for
      // it), as a page slower than the log is.
      std::thread late([&] {
        if (when != 1 << 30) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        sids.set_value(caid_sids);
      });
      EXPECT_TRUE(scan_answers_with(path, dreambox_mode, 4096, nullptr, threads,
                                    pass_giving_sids_late, coming) == expected);
      late.join();
    }
  }
  std::promise<SidSet> failing;
  failing.set_exception(std::make_exception_ptr(Failure("page.htm")));
  EXPECT_THROW(
      scan_answers_with(path, dreambox_mode, 4096, nullptr, 3,
                        fastest_line_pass(), failing.get_future().share()),
      Failure);
}

TEST(AnswerScan, EveryLinePassPieceReadAndThreadCountGivesTheReference) {
  for (const uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    const std::string text = pieced_answers(seed, 3000);
    ScopedTempDir dir;
    const std::string path = dir.write("log.txt", text);
    for (const bool dreambox_mode : {false, true}) {
      SCOPED_TRACE(dreambox_mode);
      const AnswerStats expected = reference_answers(text, dreambox_mode);
      ASSERT_GT(expected.readers.size(), 5u);
      for (const LinePassVariant& variant : line_pass_variants()) {
        for (const size_t piece_size : {size_t{1}, size_t{97}, kPieceSize}) {
          SCOPED_TRACE(testing::Message() << variant.name << " " << piece_size);
          EXPECT_TRUE(scan_answers_text_with(text, dreambox_mode, variant.pass,
                                             piece_size) == expected);
        }
      }
      // Reads of one byte each, which put a read's end at every byte, on
      // one log: on three they cost an emulator minutes.
      for (const size_t read_size :
           {size_t{1}, size_t{4096}, size_t{1} << 20}) {
        if (read_size == 1 && seed != 1) continue;
        SCOPED_TRACE(read_size);
        EXPECT_TRUE(scan_answers_with(path, dreambox_mode, read_size) ==
                    expected);
        expect_shared_readings(path, text, dreambox_mode, read_size, expected);
      }
      // The CAIDs of each of these SIDs' pairs, asked under several, across
      // pieces, reads and the merge of two scanners; the line pass, which
      // they do not depend on, is the fastest only, and one log is enough.
      if (seed != 1) continue;
      const SidSet caid_sids = SidSet().set(0).set(0xEF10).set(0x1F57);
      const AnswerStats with_caids =
          reference_answers(text, dreambox_mode, &caid_sids);
      for (const size_t piece_size : {size_t{1}, size_t{97}, kPieceSize}) {
        SCOPED_TRACE(piece_size);
        EXPECT_TRUE(scan_answers_text_with(text, dreambox_mode,
                                           fastest_line_pass(), piece_size,
                                           &caid_sids) == with_caids);
      }
      // Reads of one byte each cost an emulator minutes and cross no more
      // than pieces of one byte do.
      for (const size_t read_size : {size_t{4096}, size_t{1} << 20}) {
        SCOPED_TRACE(read_size);
        EXPECT_TRUE(scan_answers_with(path, dreambox_mode, read_size,
                                      &caid_sids) == with_caids);
      }
      expect_caid_sids_coming_late(path, dreambox_mode, caid_sids, with_caids);
    }
  }
}

TEST(AnswerScan, FoundTimesFallInBinsOf100MsUpTo2000AndMore) {
  std::string text;
  for (const char* answer :
       {"found (0 ms) by a", "found (99 ms) by a", "found (100 ms) by a",
        "found (1999 ms) by a", "found (2000 ms) by a",
        "found (99999999999 ms) by a", "cache1 (5 ms) by a",
        "timeout (150 ms) by a", "found (150 ms) by a,b", "found (7 ms)"}) {
    text += std::string("x (0500@032830/0000/1F57/8D:AB): ") + answer + "\n";
  }
  const AnswerStats stats = scan_answers_text(text, false);
  FoundTimeBins<uint64_t> a, b, none;
  a.add(0, 2);
  a.add(1, 2);
  a.add(19, 1);
  a.add(20, 2);
  b.add(1, 1);
  none.add(0, 1);
  ASSERT_EQ(stats.readers.size(), 2u);
  EXPECT_EQ(stats.readers[0].found_time_bins, a);
  EXPECT_EQ(stats.readers[1].found_time_bins, b);
  ASSERT_TRUE(stats.no_reader);
  EXPECT_EQ(stats.no_reader->found_time_bins, none);
  EXPECT_TRUE(stats == reference_answers(text, false));
}

TEST(FoundTimeBins, OneBinsCountsThenEveryBinsAlikeAndEachStopsAtTheTop) {
  // Counted one answer at a time, as a scanner does, and added in one go:
  // a second bin's count moves the first into a list of every bin.
  FoundTimeBins<uint32_t> counted;
  for (int i = 0; i < 3; ++i) counted.count(4, true);
  counted.count(9, false);
  FoundTimeBins<uint64_t> added;
  added.add(4, 3);
  EXPECT_TRUE(counted[4] == 3 && counted[9] == 0 && counted[0] == 0);
  FoundTimeBins<uint64_t> widened;
  widened.add(counted);
  EXPECT_EQ(widened, added);
  counted.count(9, true);
  counted.count(10, false);
  added.add(9, 1);
  widened = {};
  widened.add(counted);
  EXPECT_EQ(widened, added);
  EXPECT_TRUE(counted[4] == 3 && counted[9] == 1 && counted[10] == 0);
  // A copy is a copy, not the same list.
  const FoundTimeBins<uint32_t> copy = counted;
  counted.count(9, true);
  EXPECT_EQ(copy[9], 1u);
  EXPECT_EQ(counted[9], 2u);
  // Each count stops at the largest it can hold, in either form.
  FoundTimeBins<uint32_t> top;
  top.add(2, UINT32_MAX - 1);
  top.count(2, true);
  top.count(2, true);
  EXPECT_EQ(top[2], UINT32_MAX);
  top.add(3, 5);
  top.count(2, true);
  top.add(2, 7);
  EXPECT_EQ(top[2], UINT32_MAX);
  EXPECT_EQ(top[3], 5u);
}

TEST(AnswerScan, AverageRoundsHalvesUp) {
  const struct {
    uint64_t total, found;
    // No value when nothing was found, as there is nothing to divide by. 5 / 2 = 2.5 gives 3,
    // while 1795 / 3 = 598.33 gives 598. In the last two rows, adding half of "found" to the total
    // before dividing would pass 64 bits and wrap, so the rounding has to work from the quotient
    // and remainder or an equal method.
    std::optional<uint64_t> average;
  } cases[] = {{0, 0, std::nullopt},
               {3, 2, 2},
               {5, 2, 3},
               {1795, 3, 598},
               {1796, 3, 599},
               {1, 3, 0},
               {UINT64_MAX, UINT64_MAX, 1},
               {UINT64_MAX, 2, UINT64_MAX / 2 + 1}};
  for (const auto& c : cases) {
    AnswerCounts counts;
    counts.found = c.found;
    counts.found_ms_total = c.total;
    EXPECT_EQ(counts.found_ms_average(), c.average)
        << c.total << "/" << c.found;
  }
}

TEST(AnswerScan, ASharedSidsPairTakesTheCaidThatAskedMostOften) {
  const auto line = [](const char* caid, const char* reader) {
    return std::string("x (") + caid +
           "@000000/0000/0001/8D:AB): found (1 ms) by " + reader + " (P)\n";
  };
  std::string text;
  for (const char* caid : {"0604", "0B00", "0B00", "0604"}) {
    // 0604 and 0B00 both reach two. core::most_asked_caids walks an unordered map, so the tie may
    // not hang on which comes first: with 0B00 seen first, 0604 replaces it as the lower, and with
    // 0604 first, 0B00 does not.
    text += line(caid, "even");  // two each: the lower
  }
  for (const char* caid : {"0B00", "0604", "0604", "10604"}) {
    // Counts 0B00 once, 0604 twice and 0000 once, so here the larger count decides although 0000
    // is the lowest.
    text += line(caid, "more");  // past 16 bits: as 0000
  }
  text += line("0B00", "one") +
          "x (0B00@000000/0000/0002/8D:AB): found (1 ms) by one (P)\n";
  const SidSet sid_1 = SidSet().set(1);
  const AnswerStats stats = scan_answers_text(text, false, &sid_1);
  ASSERT_EQ(stats.readers.size(), 3u);
  EXPECT_EQ(stats.readers[0].sids[0].caid, 0x0604);
  EXPECT_EQ(stats.readers[1].sids[0].caid, 0x0604);
  EXPECT_EQ(stats.readers[2].sids[0].caid, 0x0B00);
  EXPECT_EQ(stats.readers[2].sids[1].caid, 0);  // SID 2 was not asked for
  EXPECT_TRUE(stats == reference_answers(text, false, &sid_1));
  // The window's reading takes them from the entries of the same log.
  AnswerStats from_entries = scan_answers_text(text, false);
  // The second scan was given no SID set, so its CAIDs are still unset and come only from this
  // call. Counting the entries and counting the answers must choose alike, ties included, and SID
  // 2 must stay at 0 here too.
  caids_from_entries(parse_log_text(text, false), sid_1, from_entries);
  EXPECT_TRUE(from_entries == stats);
}

}  // namespace
}  // namespace core
