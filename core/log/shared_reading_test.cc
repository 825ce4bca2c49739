// SPDX-License-Identifier: MIT

#include "log/shared_reading.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "log/answer.h"
#include "log/line_pass.h"
#include "log/scan.h"
#include "log_lines.h"
#include "processing.h"
#include "test_util.h"

namespace core {
namespace {

// Checks that an exception thrown on a helper thread leaves the reading on the calling thread, and
// that text in memory is cut into runs at line ends. The failure test's line pass works through
// the two globals here: first_thread names the caller and is set before any reading, and
// helper_passed goes back to false before each one.
std::thread::id first_thread;
std::atomic<bool> helper_passed;

// A line pass that fails on every thread but the first, which waits (a
// while at most) until a helper has failed, so that one surely does.
size_t pass_failing_on_helpers(std::string_view text, char marker,
                               std::vector<MarkedLine>& lines) {
  if (std::this_thread::get_id() != first_thread) {
    // Set before the throw, so the first thread stops waiting even though this call never returns.
    helper_passed = true;
    throw std::runtime_error("helper failed");
  }
  // The limit ends the wait where no helper ever takes a piece; the reading then throws nothing
  // and the expectation fails instead of hanging.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!helper_passed && std::chrono::steady_clock::now() < until) {
    std::this_thread::yield();
  }
  return fastest_line_pass()(text, marker, lines);
}

TEST(SharedReading, AHelperThreadsFailureReachesTheCaller) {
  // Runs of many pieces: the first thread waits on one while the helpers
  // take the others.
  std::string text;
  bench::Random random(5);
  while (text.size() < (size_t{2} << 20)) bench::append_log_line(random, text);
  ScopedTempDir dir;
  const std::string path = dir.write("log.txt", text);
  first_thread = std::this_thread::get_id();
  const auto expect_failure = [](const auto& read) {
    // Left true by the reading before, it would let the first thread run on and perhaps take every
    // piece itself, so nothing would throw.
    helper_passed = false;
    EXPECT_THROW(read(), std::runtime_error);
  };
  expect_failure([&] {
    scan_log_with(path, false, true, pass_failing_on_helpers, kPieceSize,
                  kSharedReadSize, 3);
  });
  expect_failure([&] {
    scan_answers_with(path, false, kSharedReadSize, nullptr, 3,
                      pass_failing_on_helpers);
  });
  expect_failure([&] {
    scan_log_and_answers_with(path, false, kSharedReadSize, 3,
                              pass_failing_on_helpers);
  });
}

TEST(SharedReading, RunsOfTextAreItsWholeLines) {
  // With a run size of 4, "ab\ncd\nef" is first cut within "cd", so the run falls back to "ab\n";
  // "abcdef\n" is longer than 4 and comes whole.
  const struct {
    std::string_view text;
    size_t run_size;
    std::vector<std::string_view> runs;
  } cases[] = {
      {"", 4, {}},
      {"ab\ncd\nef", 4, {"ab\n", "cd\n", "ef"}},
      {"abcdef\ng\n", 4, {"abcdef\n", "g\n"}},
      {"a\r\nb\rc\n", 100, {"a\r\nb\rc\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const NextRun next = runs_of_text(c.text, c.run_size).next;
    std::vector<std::string_view> runs;
    while (const std::optional<std::string_view> run = next()) {
      runs.push_back(*run);
    }
    EXPECT_EQ(runs, c.runs);
  }
}

}  // namespace
}  // namespace core
