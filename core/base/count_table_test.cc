// SPDX-License-Identifier: MIT

#include "base/count_table.h"

#include <cstdint>
#include <map>
#include <random>

#include <gtest/gtest.h>

namespace core {
namespace {

std::map<uint64_t, uint64_t> counts_of(const CountTable& table) {
  std::map<uint64_t, uint64_t> counts;
  table.for_each([&counts](uint64_t key, uint64_t count) {
    EXPECT_TRUE(counts.emplace(key, count).second) << "key twice: " << key;
  });
  return counts;
}

TEST(CountTable, CountsEachKeyAsAMapDoesAndKeepsWhatItIsTold) {
  // Keys from a few (counted often) to many (the table grows many times),
  // with 0 and the largest key, and counts of 0, which add nothing.
  std::mt19937_64 random(7);
  CountTable table;
  std::map<uint64_t, uint64_t> expected;
  const auto add = [&](uint64_t key, uint64_t count) {
    table.add(key, count);
    if (count != 0) expected[key] += count;
  };
  add(0, 1);
  add(UINT64_MAX, 3);
  add(5, 0);
  for (int i = 0; i < 200000; ++i) {
    const uint64_t key = i % 3 == 0 ? random() % 64 : random() % 50000 << 16;
    add(key, i % 5 == 0 ? random() % 4 : 1);
  }
  EXPECT_EQ(counts_of(table), expected);
  EXPECT_EQ(table.size(), expected.size());

  const auto keep = [](uint64_t key) { return key % 3 != 0; };
  table.keep_if(keep);
  std::erase_if(expected,
                [&keep](const auto& entry) { return !keep(entry.first); });
  EXPECT_EQ(counts_of(table), expected);
  add(0, 2);  // forgotten, then counted again from nothing
  EXPECT_EQ(counts_of(table), expected);
  EXPECT_FALSE(table.empty());
  EXPECT_TRUE(CountTable().empty());
}

TEST(CountTable, KeysAlikeInEitherHalfAreCountedApart) {
  // Keys that share their low 32 bits, or their high, in groups: where a
  // probe meets another key, one of its group is nearly always there.
  std::mt19937_64 random(11);
  CountTable table;
  std::map<uint64_t, uint64_t> expected;
  for (uint64_t group = 0; group < 50; ++group) {
    const uint64_t half = random() & 0xFFFFFFFF;
    for (uint64_t other = 0; other < 100; ++other) {
      for (const uint64_t key : {other << 32 | half, half << 32 | other}) {
        table.add(key, group + 1);
        expected[key] += group + 1;
      }
    }
  }
  EXPECT_EQ(counts_of(table), expected);
}

}  // namespace
}  // namespace core
