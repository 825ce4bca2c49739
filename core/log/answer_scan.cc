// SPDX-License-Identifier: MIT
// scan_answers: each reader's answers, read with the report's line pass and
// SID group, on one thread or shared out to several.

#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "log/answer.h"
#include "log/answer_scanner.h"
#include "log/line_pass.h"
#include "log/log_reader.h"
#include "log/shared_reading.h"
#include "processing.h"

namespace core {

std::optional<uint64_t> AnswerCounts::found_ms_average() const {
  if (found == 0) return std::nullopt;
  return found_ms_total / found + (found_ms_total % found >= found - found / 2);
}

AnswerStats scan_answers_text(std::string_view text, bool dreambox_mode,
                              const SidSet* caid_sids) {
  return scan_answers_text_with(text, dreambox_mode, fastest_line_pass(),
                                kPieceSize, caid_sids);
}

AnswerStats scan_answers_text_with(std::string_view text, bool dreambox_mode,
                                   LinePass pass, size_t piece_size,
                                   const SidSet* caid_sids) {
  std::vector<AnswerScanner> scanners;
  scanners.emplace_back(dreambox_mode, pass, caid_sids);
  scanners[0].scan(text, piece_size);
  return AnswerScanner::merge(scanners);
}

AnswerStats scan_answers_with(const std::optional<std::string>& path,
                              bool dreambox_mode, size_t read_size,
                              const SidSet* caid_sids, size_t threads,
                              LinePass pass,
                              const std::shared_future<SidSet>& coming) {
  std::vector<AnswerScanner> scanners;
  for (size_t p = 0; p < threads; ++p) {
    scanners.emplace_back(dreambox_mode, pass, caid_sids, coming);
  }
  // The reads' memory is freed before the merge's is taken.
  bool shrank;
  {
    LogReader reader(path, read_size);
    if (threads == 1) {
      while (const std::optional<std::string_view> text = reader.next()) {
        scanners[0].scan(*text);
      }
    } else {
      read_shared(runs_of(reader), threads, dreambox_mode, pass, kPieceSize,
                  {nullptr, &scanners});
    }
    shrank = reader.shrank();
  }
  AnswerStats stats = AnswerScanner::merge(scanners);
  stats.log_shrank = shrank;
  return stats;
}

AnswerStats scan_answers(const std::optional<std::string>& path,
                         bool dreambox_mode, const SidSet* caid_sids,
                         size_t threads) {
  const size_t count = reading_threads(threads);
  return scan_answers_with(path, dreambox_mode,
                           count == 1 ? kReadSize : kSharedReadSize, caid_sids,
                           count);
}

AnswerStats scan_answers(const std::optional<std::string>& path,
                         bool dreambox_mode,
                         std::shared_future<SidSet> caid_sids, size_t threads) {
  const size_t count = reading_threads(threads);
  return scan_answers_with(path, dreambox_mode,
                           count == 1 ? kReadSize : kSharedReadSize, nullptr,
                           count, fastest_line_pass(), caid_sids);
}

}  // namespace core
