// SPDX-License-Identifier: MIT

#include "log/answer_merge.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "log/answer.h"
#include "log/answer_scanner.h"
#include "log/log_reader.h"
#include "log/reference_answers.h"
#include "log_lines.h"
#include "processing.h"
#include "test_util.h"

namespace core {
namespace {

// Answers of "count" (reader, SID) pairs, each met twice, the second time
// in another order and under another CAID, among other lines.
std::string answers_of_pairs(uint32_t count) {
  bench::Random random(11);
  const char* const kStatuses[] = {"found", "cache1", "timeout", "rejected"};
  std::vector<uint32_t> pairs(count);
  for (uint32_t i = 0; i < pairs.size(); ++i) pairs[i] = i;
  std::string text;
  for (const char* caid : {"0500", "1843"}) {
    for (const uint32_t pair : pairs) {
      char line[160];
      std::snprintf(line, sizeof line,
                    "2024/03/02 20:15:07 4A3B2C1D c (ecm) tv "
                    "(%s@000000/0000/%04X/8D:AB): %s (%u ms)%s%u\n",
                    caid, pair / 7, kStatuses[random.below(4)],
                    static_cast<unsigned>(random.below(3000)),
                    pair % 7 == 6 ? "" : " by r", pair % 7);
      text += line;
      if (random.below(5) == 0) bench::append_log_line(random, text);
    }
    for (size_t i = pairs.size() - 1; i > 0; --i) {
      std::swap(pairs[i], pairs[random.below(i + 1)]);
    }
  }
  return text;
}

TEST(AnswerMerge, PairsHandedOnAtAnyStepGiveWhatOneScannerCounts) {
  const std::string text = answers_of_pairs(3000);
  SidSet caid_sids;
  for (size_t sid = 0; sid < caid_sids.size(); sid += 3) caid_sids.set(sid);
  AnswerStats expected = reference_answers(text, false, &caid_sids);
  // The times of the first and last answers are the timeline's to give.
  for (ReaderAnswers& reader : expected.readers) {
    reader.first_answer = reader.last_answer = std::nullopt;
  }
  if (expected.no_reader) {
    expected.no_reader->first_answer = expected.no_reader->last_answer =
        std::nullopt;
  }
  std::vector<std::string_view> pieces;
  for_each_piece(text, 1024, [&pieces](std::string_view piece) {
    pieces.push_back(piece);
  });
  // Steps of three pieces, each to a scanner of its own; the tables are
  // big from one pair on (handed on at every step), from 200 (now and
  // then) or never (merged once, at the end).
  for (const size_t fewest : {size_t{1}, size_t{200}, size_t{1} << 20}) {
    SCOPED_TRACE(fewest);
    std::vector<AnswerScanner> scanners;
    for (int p = 0; p < 3; ++p) {
      scanners.emplace_back(false, fastest_line_pass(), &caid_sids);
    }
    AnswerMerge merge(scanners, fewest);
    for (size_t i = 0; i < pieces.size(); ++i) {
      AnswerScanner& scanner = scanners[(i * 7 / 3) % 3];
      scanner.set_stamp(i);
      scanner.scan_piece(pieces[i]);
      if (i % 3 == 2) {
        merge.hand_on();
        merge.merge_handed_on();
      }
    }
    EXPECT_TRUE(merge.finish() == expected);
  }
}

TEST(AnswerMerge, AReadingOnThreadsMergesItsPairsAsItGoes) {
  // Enough pairs for each thread's table to be handed on while the others
  // go on scanning.
  const std::string text = answers_of_pairs(20000);
  ScopedTempDir dir;
  const std::string path = dir.write("log.txt", text);
  SidSet caid_sids;
  for (size_t sid = 0; sid < caid_sids.size(); sid += 3) caid_sids.set(sid);
  const AnswerStats expected = reference_answers(text, false, &caid_sids);
  for (const size_t threads : {2, 3}) {
    SCOPED_TRACE(threads);
    EXPECT_TRUE(scan_answers_with(path, false, size_t{64} << 10, &caid_sids,
                                  threads) == expected);
  }
}

}  // namespace
}  // namespace core
