// SPDX-License-Identifier: MIT
// The answers' timeline as the scanners gather it: each piece's answers
// with their lines' stamps, folded in the log's order into each reader's
// minutes.
//
// THE PLAIN ALGORITHM, which reference_timeline (reference_answers.h) is:
// for each answer line in order, its stamp (log/stamp.h) placed on the
// log's clock, or without one the last answer line's; each reader the
// answer counts for (as scan_answers counts it) gets it in the minute of
// that time; answers before any stamp are counted apart.
//
// THE SHARED FORM: a scanner notes each piece's stamps and its answers with
// the index of the stamp each counts at (its line's, or the piece's last
// one before it, or none yet); pieces are folded in the order of their
// stamps, which places the stamps on the clock in the log's order and
// gives an answer of no stamp yet the piece before's last time. Invariant:
// every piece is folded once, after all pieces before it. Tests:
// Timeline.*, the log fuzzer (1 to 3 threads).

#ifndef PELMORA_CORE_LOG_TIMELINE_H_
#define PELMORA_CORE_LOG_TIMELINE_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/text.h"
#include "log/answer.h"
#include "log/pair_table.h"
#include "log/stamp.h"
#include "processing.h"

namespace core {

// One answer of a piece, for one reader (a scanner's index of it, or
// kNoReaderIndex), at the piece's stamp of index "stamp" (-1: none yet).
struct TimedAnswer {
  uint32_t reader;
  uint32_t ms;
  AnswerStatus status;
  int32_t stamp;
};

inline constexpr uint32_t kNoReaderIndex = 0xFFFFFFFE;

// A piece's stamps and answers, in line order, and the piece's place.
struct PieceTimeline {
  uint64_t place = 0;
  std::vector<Stamp> stamps;
  std::vector<TimedAnswer> answers;
};

// Gathers the timeline from pieces given in the log's order.
class TimelineBuilder {
 public:
  // Folds "piece", whose readers are named by reader_name(index), which
  // must name the same reader for the same index whenever "names" is the
  // same (one scanner's).
  template <typename Names>
  void fold(const PieceTimeline& piece, const void* names, Names reader_name) {
    std::vector<uint32_t>& index_in = index_in_[names];
    times_.clear();
    for (const Stamp& stamp : piece.stamps) times_.push_back(clock_.place(stamp));
    for (const TimedAnswer& answer : piece.answers) {
      const std::optional<LogTime> time =
          answer.stamp >= 0 ? std::optional<LogTime>(times_[answer.stamp])
                            : last_time_;
      if (!time) {
        ++unstamped_;
        continue;
      }
      uint32_t reader = kNoReaderIndex;
      if (answer.reader != kNoReaderIndex) {
        if (index_in.size() <= answer.reader) {
          index_in.resize(answer.reader + 1, kNoReaderIndex);
        }
        if (index_in[answer.reader] == kNoReaderIndex) {
          index_in[answer.reader] = reader_named(reader_name(answer.reader));
        }
        reader = index_in[answer.reader];
      }
      count(reader, *time, answer);
    }
    if (!times_.empty()) last_time_ = times_.back();
  }

  Timeline take();

 private:
  struct Building {
    std::string name;
    LogTime first, last;
    std::map<LogTime, TotalTally> minutes;
  };

  uint32_t reader_named(const std::string& name);
  void count(uint32_t reader, const LogTime& time, const TimedAnswer& answer);

  LogClock clock_;
  std::optional<LogTime> last_time_;
  std::vector<LogTime> times_;  // the piece's stamps', reused
  std::unordered_map<const void*, std::vector<uint32_t>> index_in_;
  std::unordered_map<std::string, uint32_t, TextHash, std::equal_to<>>
      reader_indexes_;
  std::vector<Building> readers_;
  std::optional<Building> no_reader_;
  uint64_t unstamped_ = 0;
};

}  // namespace core

#endif  // PELMORA_CORE_LOG_TIMELINE_H_
