// SPDX-License-Identifier: MIT

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "processing.h"

namespace core {
namespace {

// Gives every reader one answer, found in 245 ms, and one SID row, 0xEF10 (61200), with the same
// counts. Sum and maximum are both 245, so AVG MS and MAX MS must show the same number.
AnswerStats one_answer_each(const std::vector<std::string>& readers) {
  AnswerStats stats;
  PairCounts found;
  found.answers = found.found = 1;
  found.found_ms_total = found.found_ms_max = 245;
  for (const std::string& reader : readers) {
    stats.readers.push_back({reader, found, {{0xEF10, 0, true, found}}, {}});
  }
  return stats;
}

// The 38 and 100 column labels lie on either side of the first column's cap. The column comes out
// 40 wide, so the 38 letters get two spaces, while the 100 get none and push only their own counts
// right.
TEST(AnswerTable, ALongLabelWidensOnlyItsOwnRow) {
  const std::string counts =
      "        1      1      0          0        0         0      0     245"
      "     245\n";
  const std::string long_label(100, 'L');
  StringSink table;
  write_answer_table(
      one_answer_each({std::string(38, 'r'), long_label, "short"}), nullptr,
      table);
  EXPECT_EQ(table.text,
            "READER / SID                              ANSWERS  FOUND  CACHE  "
            "NOT FOUND  TIMEOUT  REJECTED  OTHER  AVG MS  MAX MS  CHANNEL / "
            "FIRST AND LAST ANSWER\n" +
                std::string(38, 'r') + "  " + counts +
                "  61200 EF10                            " + counts + "\n" +
                long_label + counts +
                "  61200 EF10                            " + counts +
                "\nshort                                   " + counts +
                "  61200 EF10                            " + counts);
}

}  // namespace
}  // namespace core
