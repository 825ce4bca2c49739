// SPDX-License-Identifier: MIT

#include "log/pair_table.h"

#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "test_util.h"

namespace core {
namespace {

using Visited = std::tuple<uint32_t, uint16_t, uint64_t, uint64_t>;

// What drain visits: each pair, its stamp, and its tally's found count.
std::vector<Visited> visited(PairTable& table) {
  std::vector<Visited> pairs;
  table.drain([&](const Tally& tally, uint64_t stamp) {
    pairs.emplace_back(
        tally.reader, tally.sid, stamp,
        tally.by_status[static_cast<size_t>(AnswerStatus::kFound)]);
  });
  EXPECT_EQ(table.size(), 0u);
  return pairs;
}

TEST(PairTable, EachPairKeepsItsTallyAsTheTableFillsAndGrows) {
  // 896 pairs fill the first 1024 slots to just below growing, so that
  // many share a probe run; 100,000 make it grow seven times. A new stamp
  // every third pair gives the stamps runs of their own.
  for (const uint32_t pairs : {896u, 100000u}) {
    SCOPED_TRACE(pairs);
    PairTable table;
    std::vector<Visited> expected;
    for (uint32_t i = 0; i < pairs; ++i) {
      // Readers and SIDs that differ in their high bits and low bits alike.
      const uint32_t reader = i % 97 * 1000003 % 65521;
      const auto sid = static_cast<uint16_t>(i / 97 * 257);
      ASSERT_EQ(table.index_of(reader, sid, /*stamp=*/i / 3), i);
      table.tally(i).count(AnswerStatus::kFound, 1);
      expected.emplace_back(reader, sid, i / 3, 1);
    }
    // Again, found where they were, their first stamp kept.
    for (uint32_t i = 0; i < pairs; ++i) {
      const uint32_t reader = i % 97 * 1000003 % 65521;
      const auto sid = static_cast<uint16_t>(i / 97 * 257);
      ASSERT_EQ(table.candidate(reader, sid), i);
      ASSERT_EQ(table.index_of(reader, sid, /*stamp=*/pairs + i), i);
      ASSERT_EQ(table.stamp_of(i), i / 3);
      table.tally(i).count(AnswerStatus::kFound, 1);
      std::get<3>(expected[i]) = 2;
    }
    EXPECT_EQ(visited(table), expected);
  }
}

TEST(PairTable, TheSmallestPairIsAPairLikeAnyOther) {
  // Reader 0 with SID 0000 must not read as an empty slot.
  PairTable table;
  EXPECT_EQ(table.index_of(1, 0, 5), 0u);
  EXPECT_EQ(table.index_of(0, 0, 6), 1u);
  EXPECT_EQ(table.index_of(0, 1, 7), 2u);
  EXPECT_EQ(table.index_of(0, 0, 8), 1u);
  table.tally(1).count(AnswerStatus::kFound, 3);
  EXPECT_EQ(visited(table),
            (std::vector<Visited>{{1, 0, 5, 0}, {0, 0, 6, 1}, {0, 1, 7, 0}}));
}

TEST(PairTable, KeysOfOneFingerprintAreToldApartByTheTally) {
  const auto [first, second] = readers_of_one_fingerprint();
  const uint16_t first_sid = scattered_sid(first);
  const uint16_t second_sid = scattered_sid(second);
  PairTable table;
  EXPECT_EQ(table.index_of(first, first_sid, 0), 0u);
  EXPECT_EQ(table.candidate(second, second_sid), 0u);  // the first's tally
  EXPECT_FALSE(table.holds(0, second, second_sid));
  EXPECT_EQ(table.index_of(second, second_sid, 0), 1u);
  EXPECT_EQ(table.index_of(first, first_sid, 1), 0u);
  EXPECT_EQ(table.index_of(second, second_sid, 1), 1u);
}

TEST(PairTable, TallyCountsByStatusAndSaturates) {
  Tally tally;
  tally.count(AnswerStatus::kFound, 4294967295u);
  tally.count(AnswerStatus::kFound, 5);
  tally.count(AnswerStatus::kTimeout, 3000);
  Tally more;
  more.set_found_ms_total(UINT64_MAX - 1);
  more.by_status[static_cast<size_t>(AnswerStatus::kTimeout)] = UINT32_MAX;
  more.served = true;
  tally.add(more);
  const AnswerCounts counts = tally.counts<uint64_t>();
  EXPECT_EQ(counts.found, 2u);
  EXPECT_EQ(counts.timeout, uint64_t{UINT32_MAX});
  EXPECT_EQ(counts.answers, uint64_t{2} + UINT32_MAX);
  // The pair's own answers stop at the top of their 32 bits.
  EXPECT_EQ(tally.counts().answers, UINT32_MAX);
  EXPECT_EQ(counts.found_ms_total, UINT64_MAX);
  EXPECT_EQ(counts.found_ms_max, 4294967295u);
  EXPECT_TRUE(tally.served);
  // A count at the top stays there.
  tally.count(AnswerStatus::kTimeout, 1);
  EXPECT_EQ(tally.counts().timeout, uint64_t{UINT32_MAX});
  // The whole log's counts have no such limit.
  TotalTally totals;
  totals.by_status[static_cast<size_t>(AnswerStatus::kTimeout)] = UINT32_MAX;
  totals.count(AnswerStatus::kTimeout, 1);
  EXPECT_EQ(totals.counts().timeout, uint64_t{UINT32_MAX} + 1);
}

}  // namespace
}  // namespace core
