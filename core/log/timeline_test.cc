// SPDX-License-Identifier: MIT

#include "log/timeline.h"

#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "log/answer.h"
#include "log/log_reader.h"
#include "log/reference_answers.h"
#include "log/stamp.h"
#include "log_lines.h"
#include "processing.h"
#include "test_util.h"

namespace core {
namespace {

constexpr int64_t kMarch2 = 19784;  // 2024-03-02, days since 1970-01-01

// The expected seconds count from midnight: 21:10:00 is 21 * 3600 + 10 * 60 = 76200, and 9:05:12
// is 32712. A nullopt inside a Stamp means a time without a date; a bare nullopt means no time was
// found at all.
TEST(Stamp, ReadsTheFirstTimeAndTheDateRightBeforeIt) {
  const struct {
    std::string_view head;
    std::optional<Stamp> stamp;
  } cases[] = {
      {"2024/03/02 21:10:00 4A3B2C1D c      (ecm) tv ", Stamp{kMarch2, 76200}},
      {"2010/02/21  9:05:12   2345 c01 user1 ",
       Stamp{days_from_civil(2010, 2, 21), 32712}},
      {"2024/03/02\t00:00:00 x", Stamp{kMarch2, 0}},
      {"21:10:00 c (ecm) tv ", Stamp{std::nullopt, 76200}},
      {"Mar  2 21:10:00 box oscam[1]: 21:10:05 ", Stamp{std::nullopt, 76200}},
      // The server's dated time after syslog's own.
      {"Mar  3 02:10:59 box oscam: 2024/03/02 21:10:00 4A3B2C1D c ",
       Stamp{kMarch2, 76200}},
      {"[LOG000]192.168.1.115 2024/03/02 21:10:00 9BA1845E c ",
       Stamp{kMarch2, 76200}},
      {"9:05:12", Stamp{std::nullopt, 32712}},
      // Out of range, or touched by a digit or ":": not a time; a later
      // one is.
      {"24:00:00 23:59:59", Stamp{std::nullopt, 86399}},
      {"12:60:00 12:00:60 x", std::nullopt},
      {"123:45:00 1:2:3 12:34:567", std::nullopt},
      {"12:34:56:78 x", std::nullopt},
      {"012:00:00", std::nullopt},
      // A date not right before the time, or malformed: a time alone.
      {"2024/03/02 x 21:10:00", Stamp{std::nullopt, 76200}},
      {"2024/13/02 21:10:00", Stamp{std::nullopt, 76200}},
      {"12024/03/02 21:10:00", Stamp{std::nullopt, 76200}},
      {"2024/03/0221:10:00", std::nullopt},
      {"2024-03-02 21:10:00", Stamp{std::nullopt, 76200}},
      {"", std::nullopt},
      {"no time", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.head);
    EXPECT_EQ(read_stamp(c.head), c.stamp);
  }
}

TEST(Stamp, TheReaderGivesWhatReadStampGivesLineAfterLine) {
  // Lines of the usual shape and of nearly it, in a random order, so that
  // the reader's known dates fill, collide and are met again.
  using namespace std::string_view_literals;
  // The suffix keeps the length of the entry made of NUL bytes, which would otherwise end at its
  // first one and be just another empty date.
  const std::vector<std::string_view> odd_dates = {
      "2024/13/02"sv,           "2024/03/32"sv, "2024/00/10"sv,
      "1970/01/01"sv,           "2024-03-02"sv, "2024/03/0a"sv,
      "\0\0\0\0\0\0\0\0\0\0"sv, "12024/03/0"sv, ""sv};
  const std::vector<std::string_view> gaps = {" ", "\t", "  ", "", "x"};
  // Some entries put '/', ';' or '?' where a digit belongs. In ASCII these lie just outside the
  // digits, so a digit test with a bound slightly off would accept them.
  const std::vector<std::string_view> times = {
      "21:10:00",  "9:05:12",   "24:00:00", "12:60:00", "12:00:60", "1:2:3",
      "12:34:567", "2;:00:00",  "0/:00:00", "23:59:59", "00:00:00", "12:3a:00",
      "12:34:5",   "19:5\0:00", "09:59:59", "0;:00:00", "00:0?:00"};
  // The tails ":1" and "5" touch the time before them and can change what it is: "12:34:5"
  // followed by "5" becomes the valid 12:34:55, while "21:10:00" followed by "5" is no time. The
  // last two offer a later stamp to fall back on.
  const std::vector<std::string_view> tails = {
      "", " c (ecm) tv ", ":1", "5", " 21:10:05 ", " 2024/03/02 21:10:00 x"};
  const std::vector<std::string_view> heads = {"", "Mar  3 02:10:59 box: "};
  // The fixed seed makes a failing line come up again on the next run.
  std::mt19937 random(7);
  const auto pick = [&random](const auto& list) {
    return std::string(list[random() % list.size()]);
  };
  // One reader serves all the lines, because what it remembers from earlier ones is under test;
  // read_stamp sees nothing but the line it is given.
  StampReader reader;
  for (int i = 0; i < 20000; ++i) {
    std::string date;
    if (random() % 4 == 0) {
      date = pick(odd_dates);
    } else {
      // Three years of twelve months of 31 days make 1116 possible dates for about 15,000 lines,
      // so each is likely to return several times. Days that no calendar has, such as 2023/02/31,
      // are among them.
      char text[16];
      std::snprintf(text, sizeof text, "20%02u/%02u/%02u",
                    static_cast<unsigned>(random() % 3 + 23),
                    static_cast<unsigned>(random() % 12 + 1),
                    static_cast<unsigned>(random() % 31 + 1));
      date = text;
    }
    const std::string line = pick(heads) + date +
                             (random() % 8 == 0 ? pick(gaps) : " ") +
                             pick(times) + pick(tails);
    // The assertion ends the test at the first difference, and its message gives the line to
    // reproduce it with.
    ASSERT_EQ(reader.read(line), read_stamp(line)) << i << ": " << line;
  }
}

TEST(Stamp, TimesAloneStartTheNextDayWhenTheyGoBackMoreThanTwelveHours) {
  // The clock carries its day from one call to the next, so the expectations below hold only in
  // this order.
  LogClock clock;
  const auto at = [&](uint32_t second) {
    return clock.place({std::nullopt, second}).seconds;
  };
  EXPECT_EQ(at(23 * 3600), 23 * 3600);
  EXPECT_EQ(at(22 * 3600), 22 * 3600);  // back an hour: the same day
  EXPECT_EQ(at(60), 86400 + 60);        // back 22 hours: the next day
  // This step forward sets up the next one: from 12:01 back to 00:01 is exactly 43,200 seconds,
  // the largest step back that stays in the same day.
  EXPECT_EQ(at(12 * 3600 + 60), 86400 + 12 * 3600 + 60);
  EXPECT_EQ(at(60), 86400 + 60);  // back exactly twelve hours: the same
  // A stamp with a date is placed by that date, whatever day the times alone have reached.
  EXPECT_EQ(clock.place({kMarch2, 5}).seconds, kMarch2 * 86400 + 5);
}

TEST(Timeline, FormatsTimesOfEitherClock) {
  EXPECT_EQ(format_log_time({true, kMarch2 * 86400 + 76207}, true),
            "2024-03-02 21:10:07");
  EXPECT_EQ(format_log_time({true, kMarch2 * 86400 + 76207}, false),
            "2024-03-02 21:10");
  EXPECT_EQ(
      format_log_time({true, days_from_civil(2000, 2, 29) * 86400}, false),
      "2000-02-29 00:00");
  // This time is -86399 seconds, so its day must be rounded down to -1; truncating would give day
  // 0, which is 1970-01-01.
  EXPECT_EQ(
      format_log_time({true, days_from_civil(1969, 12, 31) * 86400 + 1}, true),
      "1969-12-31 00:00:01");
  EXPECT_EQ(format_log_time({false, 76207}, true), "21:10:07");
  // Times alone have no date to show, so a time past the first day is written with the number of
  // days since: 86,700 seconds is one day and five minutes.
  EXPECT_EQ(format_log_time({false, 86400 + 300}, false), "+1 00:05");
}

// Answer lines of random readers, statuses and stamps of every shape:
// dated, times alone across midnight and going back a little, none.
std::string timed_answers(uint32_t seed, size_t lines, bool times_alone) {
  bench::Random random(seed);
  const char* const kStatuses[] = {"found",   "cache1",   "not found",
                                   "timeout", "rejected", "sleeping"};
  const char* const kLabels[] = {"r1", "r2", "r1,r3", "", "long_reader_name"};
  std::string text;
  // Starting at 23:00 takes the times across midnight within the first lines.
  int64_t second = 23 * 3600;
  for (size_t i = 0; i < lines; ++i) {
    // About one step in five goes back, by less than 90 seconds, which is far from the twelve
    // hours that would start a new day except where it crosses midnight.
    second += random.below(5) == 0 ? -static_cast<int64_t>(random.below(90))
                                   : static_cast<int64_t>(random.below(200));
    // The remainder of a negative number is negative in C++, so a day is added before the second
    // remainder; any "second" then gives a valid time of day.
    const int64_t of_day = ((second % 86400) + 86400) % 86400;
    char clock[16];
    std::snprintf(
        clock, sizeof clock, "%02d:%02d:%02d", static_cast<int>(of_day / 3600),
        static_cast<int>(of_day / 60 % 60), static_cast<int>(of_day % 60));
    // With times alone only the first two cases can come up, so no line of an answer gets a date
    // from here. Otherwise four in six are dated, one of them behind a syslog time.
    switch (random.below(times_alone ? 2 : 6)) {
      case 0:
        break;  // no stamp
      case 1:
        text += std::string(clock) + " ";
        break;
      case 2:
        // Syslog's own time alone before the server's dated one.
        text += "Mar  9 01:02:03 box oscam: ";
        [[fallthrough]];
      default:
        // The date has room for a single digit of day. At up to 199 seconds a line, 3000 lines end
        // at second 679,800 at the latest, which is still 2024/03/09; many more lines could
        // overrun it.
        text += "2024/03/0" + std::to_string(2 + second / 86400) + " " + clock +
                " ";
    }
    const std::string label = kLabels[random.below(std::size(kLabels))];
    text += "4A3B2C1D c (ecm) tv (1843@000000/0000/EF1" +
            std::to_string(random.below(4)) +
            "/93:6D): " + kStatuses[random.below(std::size(kStatuses))] + " (" +
            std::to_string(random.below(3000)) + " ms)" +
            (label.empty() ? "" : " by " + label) + "\n";
    if (random.below(7) == 0) bench::append_log_line(random, text);
  }
  return text;
}

// "actual" tells what the reference's "expected" (in bins of a minute)
// tells: the readers with their first and last answers, the span chosen,
// and the spans of every width its bins allow.
void expect_same_timeline(const Timeline& actual, const Timeline& expected) {
  EXPECT_EQ(actual.unstamped, expected.unstamped);
  EXPECT_EQ(choose_span(actual), choose_span(expected));
  // The sizes must agree before the loop below indexes both lists. A failed ASSERT leaves only
  // this function, so the calling test goes on.
  ASSERT_EQ(actual.readers.size(), expected.readers.size());
  ASSERT_EQ(actual.no_reader.has_value(), expected.no_reader.has_value());
  const auto same = [&](const ReaderTimeline& a, const ReaderTimeline& b) {
    EXPECT_EQ(a.reader, b.reader);
    EXPECT_EQ(a.first, b.first);
    EXPECT_EQ(a.last, b.last);
    for (const uint32_t width : kSpanWidths) {
      // Bins can be joined into wider spans but not split. Bins of 30 minutes, for instance, leave
      // out the widths 1, 5, 10 and 15 and are compared from 30 up.
      if (width % actual.bin_minutes != 0) continue;
      SCOPED_TRACE(testing::Message() << a.reader << " in " << width);
      EXPECT_TRUE(spans_of(a, width) == spans_of(b, width));
    }
  };
  for (size_t r = 0; r < actual.readers.size(); ++r) {
    same(actual.readers[r], expected.readers[r]);
  }
  if (actual.no_reader) same(*actual.no_reader, *expected.no_reader);
}

TEST(Timeline, EveryPieceRunAndThreadCountGivesTheReference) {
  for (const bool times_alone : {false, true}) {
    const std::string text =
        timed_answers(times_alone ? 2 : 1, 3000, times_alone);
    const Timeline expected = reference_timeline(text, false);
    // These two guard the test itself: a text that gave few readers or bins would let the
    // comparisons below pass without showing much.
    ASSERT_GT(expected.readers.size(), 2u);
    ASSERT_GT(expected.readers[0].bins.size(), 10u);
    ScopedTempDir dir;
    const std::string path = dir.write("log.txt", text);
    for (const size_t threads : {1, 2, 3, 8}) {
      for (const std::optional<uint32_t> every :
           {std::optional<uint32_t>(), std::optional<uint32_t>(15)}) {
        SCOPED_TRACE(testing::Message()
                     << times_alone << " " << threads << " threads, every "
                     << every.value_or(0));
        // The small sizes put the boundaries at odd places within lines. Neither the timeline nor
        // the statistics may depend on where the text is cut.
        for (const size_t piece_size : {size_t{1}, size_t{97}, kPieceSize}) {
          const AnswersOverTime read = scan_answers_over_time_text(
              text, false, every, 4 * piece_size, piece_size, threads);
          expect_same_timeline(read.timeline, expected);
          if (every) {
            // With a width asked for, the bins keep exactly that width however far apart the times
            // are.
            EXPECT_EQ(read.timeline.bin_minutes, *every);
          }
          EXPECT_TRUE(read.stats == reference_answers(text, false));
        }
        // The same text read from a file must give the same timeline.
        expect_same_timeline(
            scan_answers_over_time_with(path, false, every, 4096, threads)
                .timeline,
            expected);
      }
    }
  }
}

TEST(Timeline, TensOfThousandsOfBinsAreMadeAlikeOnEveryThreadCount) {
  // Times alone that go back more than twelve hours every other line, a
  // day each, and some dated lines: more bins than one thread makes.
  std::string text;
  const char* const kLabels[] = {"r1", "r2", "r1,r3"};
  // Each 01:00 comes 22 hours back from the 23:00 before it, so every round starts a new day.
  for (int day = 0; day < 16000; ++day) {
    for (const char* clock : {"01:00:00", "23:00:00"}) {
      text += std::string(clock) +
              " x (1843@000000/0000/EF10/93:6D): found (5 ms) by " +
              kLabels[day % 3] + "\n";
    }
    if (day % 100 == 0) {
      // The day of the month runs from 10 to 17, as the last dated line comes in round 15,900, so
      // it keeps its two digits.
      text += "2024/03/" + std::to_string(10 + day / 2000) +
              " 21:10:59 x (1843@000000/0000/EF10/93:6D): timeout (9 ms) by " +
              kLabels[day % 3] + "\n";
    }
  }
  const Timeline expected = reference_timeline(text, false);
  for (const size_t threads : {1, 2, 3, 8}) {
    SCOPED_TRACE(threads);
    const Timeline timeline = scan_answers_over_time_text(
                                  text, false, {}, 1 << 16, kPieceSize, threads)
                                  .timeline;
    size_t bins = 0;
    for (const ReaderTimeline& reader : timeline.readers) {
      bins += reader.bins.size();
    }
    // So long a range coarsens the bins to a day, which joins the two times of a round; the 16,000
    // days still leave more than the 12,288 bins needed here.
    ASSERT_GT(bins, 3u * 4096);  // three parts of them at the least
    expect_same_timeline(timeline, expected);
  }
}

TEST(Timeline, LinesWithoutStampCountAtTheLastOneAndBeforeAnyAreLeftOut) {
  const std::string text =
      "x (1843@000000/0000/EF10/93:6D): found (5 ms) by a,b\n"
      "2024/03/02 21:10:59 x (1843@000000/0000/EF10/93:6D): found (5 ms) by a\n"
      "x (1843@000000/0000/EF10/93:6D): timeout (9 ms) by a\n"
      "2024/03/02 21:11:00 y (no SID group, no answer)\n"
      "x (1843@000000/0000/EF10/93:6D): found (7 ms)\n";
  const Timeline timeline =
      scan_answers_over_time_text(text, false, {}, 1 << 20, kPieceSize, 1)
          .timeline;
  // The first line is one answer by two readers and comes before any stamp, so it counts twice
  // here, and "b" gets no timeline.
  EXPECT_EQ(timeline.unstamped, 2u);
  ASSERT_EQ(timeline.readers.size(), 1u);
  EXPECT_EQ(timeline.readers[0].reader, "a");
  ASSERT_EQ(timeline.readers[0].bins.size(), 1u);
  EXPECT_EQ(format_log_time(timeline.readers[0].bins[0].start, false),
            "2024-03-02 21:10");
  EXPECT_EQ(timeline.readers[0].bins[0].counts.timeout, 1u);
  ASSERT_TRUE(timeline.no_reader);
  // The answer without a reader takes 21:10:59, the stamp of the last stamped answer line; the
  // line at 21:11:00 holds no answer and does not move the time.
  EXPECT_EQ(format_log_time(timeline.no_reader->first, true),
            "2024-03-02 21:10:59");
  expect_same_timeline(timeline, reference_timeline(text, false));
}

TEST(Timeline, BinsAreNoFinerThanTheSpansCanBeOnEitherClock) {
  // Answers every "step" seconds over "minutes" minutes, at dated times or
  // times alone (which the fold places, across midnight into the next
  // days): the bins coarsen as far as the times prove, never further.
  const struct {
    // The widths follow from the span counts: 2880 minutes take 193 spans of 15, so bins go to 30,
    // but 9 of 360, so they stop there; 43200 minutes take 121 spans of 360 and reach a day.
    int64_t minutes;
    bool dated;
    uint32_t bin_minutes;
  } cases[] = {
      {90, false, 1},    {1200, false, 5},     {2880, false, 30},
      {7200, false, 30}, {43200, false, 1440}, {1200, true, 5},
      {2880, true, 30},  {43200, true, 1440},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.minutes << " " << c.dated);
    std::string text;
    // This makes about a thousand answers in each case. The longest step is 2592 seconds, so a
    // time alone that crosses midnight still goes back by more than twelve hours and is placed in
    // the next day.
    const int64_t step = std::max<int64_t>(1, c.minutes * 60 / 1000);
    for (int64_t second = 0; second <= c.minutes * 60; second += step) {
      const int64_t of_day = second % 86400;
      char stamp[40];
      char date[16] = "";
      if (c.dated) {
        // The longest case ends at second 2,592,000, thirty days on, which is 2024/03/31; a longer
        // one would run past the month.
        std::snprintf(date, sizeof date, "2024/03/%02d ",
                      static_cast<int>(1 + second / 86400));
      }
      std::snprintf(stamp, sizeof stamp, "%s%02d:%02d:%02d", date,
                    static_cast<int>(of_day / 3600),
                    static_cast<int>(of_day / 60 % 60),
                    static_cast<int>(of_day % 60));
      text += std::string(stamp) +
              " 4A3B2C1D c (ecm) tv (1843@000000/0000/EF10/93:6D): found "
              "(5 ms) by r1\n";
    }
    const Timeline expected = reference_timeline(text, false);
    for (const size_t threads : {1, 3}) {
      const Timeline timeline =
          scan_answers_over_time_text(text, false, {}, 4096, 1024, threads)
              .timeline;
      expect_same_timeline(timeline, expected);
      // The width must come out the same on one thread and on three, although each scanner sees
      // only some of the times.
      EXPECT_EQ(timeline.bin_minutes, c.bin_minutes);
    }
  }
}

TEST(Timeline, SpansStartAtMultiplesOfTheWidthFromMidnight) {
  ReaderTimeline reader{"r", {}, {}, {}};
  const int64_t day = kMarch2 * 86400;
  // In spans of 5, minutes 0 and 4 share the first, and 5, 59, 60 and 1439 fall in those starting
  // at 5, 55, 60 and 1435. That makes five, since spans without answers are not listed.
  for (const int64_t minute : {0, 4, 5, 59, 60, 1439}) {
    AnswerCounts counts;
    counts.answers = counts.found = 1;
    counts.found_ms_total = counts.found_ms_max = 10;
    reader.bins.push_back({{true, day + minute * 60}, counts});
  }
  const std::vector<SpanAnswers> spans = spans_of(reader, 5);
  ASSERT_EQ(spans.size(), 5u);
  EXPECT_EQ(format_log_time(spans[0].start, false), "2024-03-02 00:00");
  EXPECT_EQ(spans[0].counts.answers, 2u);
  EXPECT_EQ(format_log_time(spans[1].start, false), "2024-03-02 00:05");
  EXPECT_EQ(format_log_time(spans[2].start, false), "2024-03-02 00:55");
  EXPECT_EQ(format_log_time(spans[4].start, false), "2024-03-02 23:55");
  EXPECT_EQ(spans_of(reader, 1440).size(), 1u);
  // All six answers of 10 ms fall within one day, so their total is 60.
  EXPECT_EQ(spans_of(reader, 1440)[0].counts.found_ms_total, 60u);
}

TEST(Timeline, TheChosenSpanIsTheSmallestOfAtMostAHundred) {
  // The cases lie on both sides of each limit: minutes 0 to 99 take 100 spans of 1, while 0 to 100
  // take 101 and so need 5. The last case takes 501 spans even of a day, which is chosen because
  // no wider one exists.
  const struct {
    int64_t last_minute;  // the first is 0
    uint32_t span;
  } cases[] = {
      {0, 1},       {99, 1},      {100, 5},      {499, 5},           {500, 10},
      {999, 10},    {1000, 15},   {1499, 15},    {1500, 30},         {5999, 60},
      {17999, 180}, {35999, 360}, {36000, 1440}, {1440 * 500, 1440},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.last_minute);
    Timeline timeline;
    timeline.readers.push_back({"r", {}, {}, {}});
    // Only the first and last bins matter to the choice, so two bins with empty counts are enough.
    for (const int64_t minute : {int64_t{0}, c.last_minute}) {
      timeline.readers[0].bins.push_back({{false, minute * 60}, {}});
    }
    EXPECT_EQ(choose_span(timeline), c.span);
  }
}

}  // namespace
}  // namespace core
