// SPDX-License-Identifier: MIT

#include "base/in_parallel.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "processing.h"
#include "test_util.h"

namespace core {
namespace {

TEST(InParallel, RunsEachPieceOnceOnEveryThreadCount) {
  for (const size_t threads : {1, 2, 3, 8}) {
    for (const size_t count : {0, 1, 2, 7, 1000}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, " +
                   std::to_string(count) + " pieces");
      std::vector<std::atomic<int>> runs(count);
      in_parallel(count, threads, [&runs](size_t i) { ++runs[i]; });
      for (size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i], 1) << i;
    }
  }
}

TEST(InParallel, AFailureOnAnyThreadReachesTheCallerOnceAllHaveStopped) {
  // The last pieces fail, whichever threads take them, this one's too;
  // each piece takes long enough that the others are still running.
  for (const size_t threads : {1, 2, 3}) {
    SCOPED_TRACE(threads);
    std::atomic<int> running{0};
    EXPECT_EQ(failure_message([&] {
                in_parallel(50, threads, [&](size_t i) {
                  ++running;
                  std::this_thread::sleep_for(std::chrono::microseconds(100));
                  --running;
                  if (i >= 40) throw Failure("a late piece");
                });
              }),
              "a late piece");
    EXPECT_EQ(running, 0);
    // The helpers, kept for the next call, keep no failure for it.
    std::atomic<int> runs{0};
    in_parallel(20, threads, [&runs](size_t) { ++runs; });
    EXPECT_EQ(runs, 20);
  }
}

TEST(InParallel, WritesThePiecesTextsInTheirOrder) {
  // More pieces than a round holds, of lengths that differ, so that the
  // threads finish them out of order.
  for (const size_t threads : {1, 3, 8}) {
    SCOPED_TRACE(threads);
    StringSink out;
    write_in_pieces(
        100, threads,
        [](size_t i, std::string& text) {
          EXPECT_TRUE(text.empty());
          text.assign((i * 7919) % 500, '.');
          text += std::to_string(i) + "\n";
        },
        out);
    std::string expected;
    for (size_t i = 0; i < 100; ++i) {
      expected.append((i * 7919) % 500, '.');
      expected += std::to_string(i) + "\n";
    }
    EXPECT_EQ(out.text, expected);
  }
}

}  // namespace
}  // namespace core
