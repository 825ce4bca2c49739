// SPDX-License-Identifier: MIT
// scan_answers: each reader's answers, read with the report's line pass and
// SID group, on one thread or shared out to several.

#include <algorithm>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "log/answer.h"
#include "log/answer_scanner.h"
#include "log/line_pass.h"
#include "log/log_reader.h"
#include "log/pair_table.h"
#include "log/shared_reading.h"
#include "log/timeline.h"
#include "processing.h"

namespace core {

// Reads on one scanner, and so with each reader's first and last answer times, which
// scan_answers_text_with() asks for.
AnswerStats scan_answers_text(std::string_view text, bool dreambox_mode,
                              const SidSet* caid_sids) {
  return scan_answers_text_with(text, dreambox_mode, fastest_line_pass(),
                                kPieceSize, caid_sids);
}

namespace {

// The answers alone, with each reader's first and last answer where
// "times" keeps them, of every run "source" gives, on "scanners", one for
// each thread.
AnswerStats read_answers_alone(const RunSource& source, bool dreambox_mode,
                               size_t piece_size, LinePass pass,
                               std::vector<AnswerScanner>& scanners,
                               AnswerTimes times) {
  // The scanners were made without a timeline, so they read no line's stamp, and the null timeline
  // matches that: first_answer and last_answer stay empty.
  if (times == AnswerTimes::kLeftOut) {
    return read_answers(source, dreambox_mode, piece_size, pass, scanners,
                        nullptr, nullptr);
  }
  // Has to come before the reading, as a scanner times a piece only once its timeline is set. Each
  // scanner needs it, since timed_counts() reads the optional without a check.
  for (AnswerScanner& scanner : scanners) {
    scanner.keep_timeline(std::nullopt, /*with_bins=*/false);
  }
  // Set up as the scanners are, with no span and no bins. It lives here because the reading is
  // handed only its address.
  TimelineBuilder timeline(std::nullopt, /*with_bins=*/false);
  return read_answers(source, dreambox_mode, piece_size, pass, scanners,
                      nullptr, &timeline);
}

}  // namespace

AnswerStats scan_answers_text_with(std::string_view text, bool dreambox_mode,
                                   LinePass pass, size_t piece_size,
                                   const SidSet* caid_sids) {
  std::vector<AnswerScanner> scanners;
  scanners.emplace_back(dreambox_mode, pass, caid_sids);
  // The whole text as one run.
  return read_answers_alone(runs_of_text(text, text.size()), dreambox_mode,
                            piece_size, pass, scanners, AnswerTimes::kKept);
}

// "threads" is taken as it is given, one scanner for each. Callers give "caid_sids" or "coming",
// not both: a scanner that has "caid_sids" does not look at "coming", yet a valid "coming" makes
// it count the CAIDs of every SID. A failure stored in "coming" is thrown from here.
AnswerStats scan_answers_with(const std::optional<std::string>& path,
                              bool dreambox_mode, size_t read_size,
                              const SidSet* caid_sids, size_t threads,
                              LinePass pass,
                              const std::shared_future<SidSet>& coming,
                              AnswerTimes times) {
  std::vector<AnswerScanner> scanners;
  for (size_t p = 0; p < threads; ++p) {
    // Each scanner holds its own copy of the future, so each thread can poll it between pieces,
    // and the set it points to lives as long as that copy.
    scanners.emplace_back(dreambox_mode, pass, caid_sids, coming);
  }
  LogReader reader(path, read_size);
  AnswerStats stats = read_answers_alone(runs_of(reader), dreambox_mode,
                                         kPieceSize, pass, scanners, times);
  // Asked only after the reading, which is given the runs and not the reader.
  stats.log_shrank = reader.shrank();
  return stats;
}

AnswersOverTime scan_answers_over_time_with(
    const std::optional<std::string>& path, bool dreambox_mode,
    std::optional<uint32_t> every, size_t read_size, size_t threads) {
  LogReader reader(path, read_size);
  AnswersOverTime read =
      read_answers_over_time(runs_of(reader), dreambox_mode, every, kPieceSize,
                             threads, fastest_line_pass(), nullptr);
  read.stats.log_shrank = reader.shrank();
  return read;
}

// "run_size" stands where a file's read size would: a text of 100 bytes with a run size of 40 is
// not one run, as it is in scan_answers_text_with().
AnswersOverTime scan_answers_over_time_text(std::string_view text,
                                            bool dreambox_mode,
                                            std::optional<uint32_t> every,
                                            size_t run_size, size_t piece_size,
                                            size_t threads) {
  return read_answers_over_time(runs_of_text(text, run_size), dreambox_mode,
                                every, piece_size, threads, fastest_line_pass(),
                                nullptr);
}

AnswersOverTime scan_answers_over_time(const std::optional<std::string>& path,
                                       bool dreambox_mode,
                                       std::optional<uint32_t> every,
                                       size_t threads) {
  // Settled before the read size is chosen, which depends on the threads really used and not on
  // those asked for.
  const size_t count = reading_threads(threads);
  return scan_answers_over_time_with(path, dreambox_mode, every,
                                     count == 1 ? kReadSize : kSharedReadSize,
                                     count);
}

// The scanners keep the pointer and not a copy, so the set must outlive the call; nullptr counts
// no CAIDs. The empty future given below is not valid, so nothing is waited for.
AnswerStats scan_answers(const std::optional<std::string>& path,
                         bool dreambox_mode, const SidSet* caid_sids,
                         size_t threads, AnswerTimes times) {
  const size_t count = reading_threads(threads);
  return scan_answers_with(path, dreambox_mode,
                           count == 1 ? kReadSize : kSharedReadSize, caid_sids,
                           count, fastest_line_pass(), {}, times);
}

// For SIDs that may come while the log is read. Until then the scanners count the CAIDs of every
// SID, and the merge keeps those that were asked for. If the log ends first, the merge waits, so
// this call can last longer than the reading.
AnswerStats scan_answers(const std::optional<std::string>& path,
                         bool dreambox_mode,
                         std::shared_future<SidSet> caid_sids, size_t threads,
                         AnswerTimes times) {
  const size_t count = reading_threads(threads);
  return scan_answers_with(path, dreambox_mode,
                           count == 1 ? kReadSize : kSharedReadSize, nullptr,
                           count, fastest_line_pass(), caid_sids, times);
}

}  // namespace core
