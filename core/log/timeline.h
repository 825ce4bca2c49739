// SPDX-License-Identifier: MIT
// The answers' timeline as the scanners gather it.
//
// THE PLAIN ALGORITHM, which reference_timeline (reference_answers.h) is:
// for each answer line in order, its stamp (log/stamp.h) placed on the
// log's clock, or without one the last answer line's; each reader the
// answer counts for (as scan_answers counts it) gets it in the minute of
// that time; answers before any stamp are counted apart.
//
// THE SHORTCUTS, with their invariants and the tests that hold them
// (Timeline.*, the log fuzzer on 1 to 3 threads, against the reference):
//
// 1. Counted where they are read: an answer at a dated stamp depends on
//    nothing before its line, so each scanner counts it at once in its own
//    bins (TimedCounts), whatever piece it is in. Only an answer that
//    needs what came before, one at a time alone (whose day depends on the
//    times before it) or before its piece's first stamp, is kept with its
//    piece, and the pieces are folded in the log's order (TimelineBuilder),
//    which places the times alone on the clock in order and gives a piece's
//    first answers the piece before's last time. Invariant: every piece is
//    folded once, after all pieces before it.
// 2. Bins no finer than the spans can be: a scanner counts in bins of a
//    minute until the dated times it has seen are so far apart that the
//    chosen span cannot be shorter than five minutes, then thirty, then a
//    day (the times of one scanner lie within the log's, so it can only
//    prove too little), and the fold does the same with the times it
//    places, on either clock; every span width is a whole number of each
//    bin width it can be chosen with. With --every, the bins are the
//    spans. Invariant: a span is the sum of the bins that start in it.
// 3. First and last: each answer's place in the log (its piece's place,
//    then its place in the piece) decides which is a reader's first and
//    last, whichever scanner counted it.
// 4. Days of times alone done: the fold places the times alone on days
//    that never go back (a day begins when a time goes back more than
//    twelve hours), so once it counts an answer on a later day, the bins
//    of times alone of the days before are final: they move out of the
//    table into a list, and the table holds one day's. A log of random
//    times alone makes tens of thousands of days, and the fold's table of
//    all their bins cost it four times as long, on one thread, while the
//    others wait for it. Invariant: every bin is in the table or the
//    list, and the list holds no bin of the table's day or after. The
//    list is kept in parts of a few thousand bins, which take() then
//    shares out to the threads as they are.
// 5. Windows on the dated bins: a reader's dated answers fall in a few
//    bins near each other, in whatever order (the mixed benchmark log's
//    dates are random within a month), so each of a few windows (by the
//    reader's index) keeps the places in the table of the 64 bins around
//    the reader's last, and an answer in one of them counts there without
//    a lookup, which cost the scanners a tenth of their time in that log.
//    The bin's place in its window is its minutes' offset from the
//    window's first times a reciprocal of the width, not a 64-bit
//    division (which cost as much again): exact, as the offset is below
//    64 widths of at most a day, far under 2^32 / width. Invariant: a
//    window names bins of the table, or none; they are forgotten whenever
//    the table is replaced (coarsened or taken).

#ifndef PELMORA_CORE_LOG_TIMELINE_H_
#define PELMORA_CORE_LOG_TIMELINE_H_

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/storage.h"
#include "base/text.h"
#include "log/answer.h"
#include "log/pair_table.h"
#include "log/stamp.h"
#include "log/timeline_bins.h"
#include "processing.h"

namespace core {

// An answer's place in the log.
struct AnswerPlace {
  uint64_t piece;
  uint32_t in_piece;
  auto operator<=>(const AnswerPlace&) const = default;
};

// One answer, for one reader (a scanner's index of it, or kNoReaderIndex),
// kept with its piece: at the piece's time alone of index "time_alone", or
// (-1) at the last time before the piece.
struct TimedAnswer {
  uint32_t reader;
  uint32_t ms;
  AnswerStatus status;
  int32_t time_alone;
  uint32_t in_piece;
};

// What of a piece must be folded in the log's order: its times alone, the
// answers kept with it, and its last stamp (a dated time, or the index of
// a time alone).
struct PieceTimeline {
  uint64_t place = 0;
  std::vector<Stamp> times_alone;
  std::vector<TimedAnswer> answers;
  std::optional<LogTime> last_dated;
  int32_t last_time_alone = -1;
};

// A reader's first and last answer, with their places: their fields side
// by side, in 48 bytes rather than 72, as each scanner keeps one for each
// of its readers, and a log can have a million.
class FirstAndLast {
 public:
  void note(const AnswerPlace& place, const LogTime& time);
  // note() of an answer that comes after every one noted before, as a
  // scanner's answers do: its pieces come in the log's order.
  void note_later(const AnswerPlace& place, const LogTime& time) {
    if (!any_) {
      first_piece_ = place.piece;
      first_in_piece_ = place.in_piece;
      first_dated_ = time.dated;
      first_seconds_ = time.seconds;
      any_ = true;
    }
    last_piece_ = place.piece;
    last_in_piece_ = place.in_piece;
    last_dated_ = time.dated;
    last_seconds_ = time.seconds;
  }
  void add(const FirstAndLast& other);

  bool any() const { return any_; }
  AnswerPlace first_place() const { return {first_piece_, first_in_piece_}; }
  AnswerPlace last_place() const { return {last_piece_, last_in_piece_}; }
  LogTime first() const { return {first_dated_, first_seconds_}; }
  LogTime last() const { return {last_dated_, last_seconds_}; }

 private:
  uint64_t first_piece_ = 0, last_piece_ = 0;
  int64_t first_seconds_ = 0, last_seconds_ = 0;
  uint32_t first_in_piece_ = 0, last_in_piece_ = 0;
  bool first_dated_ = false, last_dated_ = false, any_ = false;
};
static_assert(sizeof(FirstAndLast) == 48);

// One scanner's timeline: its answers at dated times in its bins (1, 2),
// the others kept with their pieces.
class TimedCounts {
 public:
  // "every": the spans' width in minutes when it is given; without
  // "with_bins", each reader's first and last answer alone.
  TimedCounts(std::optional<uint32_t> every, bool with_bins);

  void start_piece(uint64_t place);
  // The stamp of the line whose answers come next. This and add() are
  // inline, as the scanners call them at every answer line; a time alone
  // is the rare case.
  void note_stamp(const Stamp& stamp) {
    if (!stamp.day) [[unlikely]] {
      note_time_alone(stamp);
      return;
    }
    now_ = LogTime{true, *stamp.day * 86400 + stamp.second};
    piece_.last_dated = now_;
    piece_.last_time_alone = -1;
  }
  void add(uint32_t reader, AnswerStatus status, uint32_t ms) {
    const uint32_t in_piece = in_piece_++;
    if (!now_) [[unlikely]] {
      // A time alone, or none yet in the piece: the fold's to place.
      piece_.answers.push_back(
          {reader, ms, status, piece_.last_time_alone, in_piece});
      return;
    }
    first_and_last_of(reader).note_later({piece_.place, in_piece}, *now_);
    if (with_bins_) bins_.count(reader, *now_, status, ms);
  }
  void end_piece();

  // The pieces ended since the last call, whose answers need the log's
  // order.
  std::vector<PieceTimeline> take_pieces() {
    return std::exchange(pieces_, {});
  }

  uint32_t bin_minutes() const { return bins_.width(); }
  // The bins, given up: the scanner's timeline is read.
  TakenBins take_bins() { return bins_.take(); }
  // By the scanner's reader index; of the answers that name none.
  const std::vector<FirstAndLast>& first_and_last() const { return firsts_; }
  // The answers were given their first and last answers: those are freed.
  void free_first_and_last() { free_storage(firsts_); }
  const FirstAndLast& no_reader_first_and_last() const {
    return no_reader_first_;
  }

 private:
  FirstAndLast& first_and_last_of(uint32_t reader) {
    if (reader == kNoReaderIndex) [[unlikely]] {
      return no_reader_first_;
    }
    if (firsts_.size() <= reader) [[unlikely]] {
      firsts_.resize(reader + 1);
    }
    return firsts_[reader];
  }
  void note_time_alone(const Stamp& stamp);

  const bool with_bins_;
  CoarseningBins bins_;  // of the answers at dated times
  std::vector<FirstAndLast> firsts_;
  FirstAndLast no_reader_first_;
  PieceTimeline piece_;
  std::optional<LogTime> now_;  // the dated time the next answers count at
  uint32_t in_piece_ = 0;
  std::vector<PieceTimeline> pieces_;
};

// Gathers the scanners' timelines: the pieces' kept answers in the log's
// order, then each scanner's bins. A reader is known by its scanner and
// its index there until give_first_and_last() tells its place among the
// answers, whose name take() gives it, so that the reading copies no name:
// a log can have a million readers.
class TimelineBuilder {
 public:
  // "every" as TimedCounts takes it; without "with_bins", each reader's
  // first and last answer alone.
  explicit TimelineBuilder(std::optional<uint32_t> every, bool with_bins = true)
      : with_bins_(with_bins), folded_bins_(every) {}

  void fold(const PieceTimeline& piece, const void* scanner);
  // Adds a scanner's bins, once every piece is folded, in bins of "width"
  // minutes: the widest of every scanner's, which all are whole numbers of.
  void add(TimedCounts& counts, uint32_t width, const void* scanner);
  // Tells a scanner's reader's index among the answers' readers.
  using ReaderIndex =
      std::function<uint32_t(const void* scanner, uint32_t index)>;
  // Gives each reader of "stats" and the answers that name none their
  // first and last answer's times, once every scanner's counts were added
  // (and are still there), and keeps each reader's index in "stats".
  void give_first_and_last(const ReaderIndex& index_in_stats,
                           AnswerStats& stats);

  // The timeline, the scanners' readers of one name taken as one, named as
  // "stats" names them, whose first and last answers were given; each
  // reader's bins made on "threads" threads.
  Timeline take(const AnswerStats& stats, size_t threads = 1);

 private:
  uint32_t reader_of(uint32_t index, const void* scanner);
  // Each reader's index among the readers, those of one reader of the
  // answers counted as the first of them, which takes their first and
  // last answers.
  std::vector<uint32_t> join_named(size_t answers_readers);

  // A scanner's reader.
  struct ReaderOf {
    const void* scanner;
    uint32_t index;
  };

  const bool with_bins_;
  LogClock clock_;
  std::optional<LogTime> last_time_;
  std::vector<LogTime> times_;  // the piece's times alone', reused
  std::unordered_map<const void*, std::vector<uint32_t>> index_in_;
  std::vector<ReaderOf> readers_;
  std::vector<uint32_t> in_answers_;  // by reader, once given
  std::vector<FirstAndLast> firsts_;  // by reader
  FirstAndLast no_reader_first_;
  // Each scanner's readers' first and last answers at dated times, from
  // add(), by the scanner's index.
  std::vector<std::pair<const void*, const std::vector<FirstAndLast>*>>
      scanners_firsts_;
  CoarseningBins folded_bins_;  // of the folded answers
  Bins bins_;                   // the scanners', in bins of "width_" minutes
  uint32_t width_ = 1;
  uint64_t unstamped_ = 0;
};

// The start of the span of "minutes" minutes that "time" is in.
LogTime span_start(const LogTime& time, uint32_t minutes);

}  // namespace core

#endif  // PELMORA_CORE_LOG_TIMELINE_H_
