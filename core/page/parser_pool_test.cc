// SPDX-License-Identifier: MIT

#include "page/parser_pool.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace core {
namespace {

constexpr size_t kKiB = 1024;

// Blocks of "size" bytes, each filled to its last byte (the sanitizers see
// a block that runs past its region), until the pool holds "regions".
std::vector<std::pair<uintptr_t, size_t>> fill_regions(ParserPool& pool,
                                                       size_t size,
                                                       size_t regions) {
  std::vector<std::pair<uintptr_t, size_t>> blocks;
  while (pool.region_sizes().size() < regions) {
    void* block = pool.allocate(size);
    std::memset(block, 0xAB, size);
    blocks.emplace_back(reinterpret_cast<uintptr_t>(block), size);
  }
  return blocks;
}

TEST(ParserPool, RegionsGrowFrom64KiBToTheCapWithoutOverlappingBlocks) {
  for (const size_t size : {size_t{1}, size_t{24}, ParserPool::kSmallBytes}) {
    SCOPED_TRACE(size);
    ParserPool pool;
    auto blocks = fill_regions(pool, size, 8);
    EXPECT_THAT(pool.region_sizes(),
                testing::ElementsAre(
                    64 * kKiB, 128 * kKiB, 256 * kKiB, 512 * kKiB, 1024 * kKiB,
                    ParserPool::kRegionBytes, ParserPool::kRegionBytes,
                    ParserPool::kRegionBytes));
    std::sort(blocks.begin(), blocks.end());
    for (size_t i = 0; i < blocks.size(); ++i) {
      ASSERT_EQ(blocks[i].first % 16, 0u);
      if (i > 0) {
        ASSERT_GE(blocks[i].first, blocks[i - 1].first + size);
      }
    }
  }
}

TEST(ParserPool, FreedBlocksServeTheNextOfTheirSizeClass) {
  ParserPool pool;
  void* a = pool.allocate(100);  // the class of 97 to 112 bytes
  void* b = pool.allocate(100);
  pool.deallocate(a);
  pool.deallocate(b);
  void* other_class = pool.allocate(200);
  EXPECT_NE(other_class, a);
  EXPECT_NE(other_class, b);
  EXPECT_EQ(pool.allocate(97), b);  // the last freed first
  EXPECT_EQ(pool.allocate(112), a);
  EXPECT_THAT(pool.region_sizes(), testing::ElementsAre(64 * kKiB));
}

TEST(ParserPool, LargeBlocksAreFreedOneByOneOrWithThePool) {
  ParserPool pool;
  std::vector<void*> blocks;
  for (const size_t size :
       {size_t{0}, ParserPool::kSmallBytes + 1, size_t{1} << 20}) {
    void* block = pool.allocate(size);
    std::memset(block, 0xAB, size);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    blocks.push_back(block);
  }
  pool.deallocate(blocks[1]);  // from the middle of their list
  pool.deallocate(nullptr);
  EXPECT_THAT(pool.region_sizes(), testing::IsEmpty());
  // The others go with the pool, as the sanitizers' leak check sees.
}

}  // namespace
}  // namespace core
