// SPDX-License-Identifier: MIT

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "processing.h"

namespace core {
namespace {

constexpr int64_t kMarch2 = 19784;  // 2024-03-02, days since 1970-01-01

AnswerCounts found(uint64_t answers, uint32_t ms) {
  AnswerCounts counts;
  counts.answers = counts.found = answers;
  counts.found_ms_total = answers * ms;
  counts.found_ms_max = ms;
  return counts;
}

// The answers of the readers of "timeline", as their bins sum them.
AnswerStats stats_of(const Timeline& timeline) {
  AnswerStats stats;
  for (const ReaderTimeline& reader : timeline.readers) {
    ReaderAnswers answers{reader.reader, {}, {}, {}, {}, {}, {}};
    for (const SpanAnswers& bin : reader.bins) answers.counts.add(bin.counts);
    answers.first_answer = reader.first;
    answers.last_answer = reader.last;
    stats.readers.push_back(answers);
  }
  return stats;
}

// Two readers with thousands of one-minute bins each, more than one piece
// of the table holds, and one bin late in the second whose time is the
// longest.
Timeline long_timeline() {
  Timeline timeline;
  for (const char* name : {"r1", "r2"}) {
    ReaderTimeline reader{name, {}, {}, {}};
    // Bins of one minute and gaps of one, some 9,000 of them a reader.
    for (int64_t minute = 0; minute < 18000; minute += 1 + minute % 2) {
      reader.bins.push_back(
          {{true, kMarch2 * 86400 + minute * 60}, found(1 + minute % 3, 100)});
    }
    reader.first = reader.bins.front().start;
    reader.last = reader.bins.back().start;
    timeline.readers.push_back(reader);
  }
  std::vector<SpanAnswers>& last_bins = timeline.readers[1].bins;
  last_bins.at(last_bins.size() - 10).counts = found(1, 1234567);
  return timeline;
}

// The spans' rows of "table": their first column and their answers.
std::vector<std::string> span_rows(const std::string& table) {
  std::vector<std::string> rows;
  std::istringstream lines(table);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("  ", 0) != 0) continue;
    std::istringstream fields(line);
    std::string date, time, answers;
    fields >> date >> time >> answers;
    rows.push_back(date + " " + time + " " + answers);
  }
  return rows;
}

// The columns of "row", which two spaces or more part.
size_t columns_apart(const std::string& row) {
  size_t columns = 0;
  for (size_t at = 0; at < row.size();) {
    const size_t gap = row.find("  ", at);
    ++columns;
    if (gap == std::string::npos) break;
    at = row.find_first_not_of(' ', gap);
  }
  return columns;
}

TEST(TimelineTable, EveryThreadCountWritesEachSpanOnceInOrderInOneTable) {
  const Timeline timeline = long_timeline();
  const AnswerStats stats = stats_of(timeline);
  for (const uint32_t span : {1u, 5u, 60u}) {
    SCOPED_TRACE(span);
    // The rows as the spans make them, each once and in order.
    std::vector<std::string> expected;
    for (const ReaderTimeline& reader : timeline.readers) {
      for (const SpanAnswers& s : spans_of(reader, span)) {
        expected.push_back(format_log_time(s.start, false) + " " +
                           std::to_string(s.counts.answers));
      }
    }
    StringSink one_thread;
    write_timeline_table(stats, timeline, span, one_thread, 1);
    EXPECT_EQ(span_rows(one_thread.text), expected);
    // One table: every span's row as long as the others and its columns
    // two spaces apart at least, the widest time (in the last piece)
    // setting its column for all.
    std::istringstream lines(one_thread.text);
    size_t span_row_length = 0;
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("  ", 0) != 0) continue;
      if (span_row_length == 0) span_row_length = line.size();
      ASSERT_EQ(line.size(), span_row_length) << line;
      ASSERT_EQ(columns_apart(line.substr(2)), 10u) << line;
    }
    for (const size_t threads : {2, 3, 8}) {
      SCOPED_TRACE(threads);
      StringSink out;
      write_timeline_table(stats, timeline, span, out, threads);
      EXPECT_EQ(out.text, one_thread.text);
    }
  }
}

}  // namespace
}  // namespace core
