// SPDX-License-Identifier: MIT
// The timeline's bins: a table of them, and the bins a scanner or the fold
// counts in, no finer than the spans can be (log/timeline.h tells their
// design: shortcuts 2, 4 and 5).

#ifndef PELMORA_CORE_LOG_TIMELINE_BINS_H_
#define PELMORA_CORE_LOG_TIMELINE_BINS_H_

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "base/storage.h"
#include "log/answer.h"
#include "log/pair_table.h"
#include "processing.h"

namespace core {

// The reader index of the answers that name no reader.
inline constexpr uint32_t kNoReaderIndex = 0xFFFFFFFE;

// A reader's answers in one bin: the bin's start in minutes on its clock.
struct BinKey {
  uint32_t reader;
  bool dated;
  int64_t minute;
  bool operator==(const BinKey&) const = default;
};

// The answers of each bin, in order of the bins' first answer: a table of
// open addressing over the bins, as each answer looks its bin up and a log
// of times alone can make millions (the map of the standard library cost
// the timeline a fifth of its time in such a log, and an allocation a
// bin).
class Bins {
 public:
  using Entry = std::pair<BinKey, TotalTally>;

  TotalTally& operator[](const BinKey& key) { return at(index_of(key)); }

  // The index of the bin of "key", which stays its index; a bin of no
  // answers yet where there was none.
  uint32_t index_of(const BinKey& key) {
    if (8 * (entries_.size() + 1) > 7 * slots_.size()) grow();
    for (size_t i = slot_of(key);; i = (i + 1) & (slots_.size() - 1)) {
      uint32_t& slot = slots_[i];
      if (slot == 0) {
        entries_.push_back({key, {}});
        slot = static_cast<uint32_t>(entries_.size());
        return slot - 1;
      }
      if (entries_[slot - 1].first == key) return slot - 1;
    }
  }
  TotalTally& at(uint32_t index) { return entries_[index].second; }

  std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
  std::vector<Entry>::const_iterator end() const { return entries_.end(); }
  size_t size() const { return entries_.size(); }
  // No bins, the room kept for as many as it held (the fold empties its
  // table of a day's bins tens of thousands of times), unless that was
  // many.
  void clear() {
    entries_.clear();
    if (slots_.size() > kMostSlotsKept) {
      free_storage(slots_);
    } else {
      std::fill(slots_.begin(), slots_.end(), 0);
    }
  }

 private:
  size_t slot_of(const BinKey& key) const {
    const uint64_t hash = (static_cast<uint64_t>(key.minute) << 1 ^
                           uint64_t{key.reader} << 40 ^ key.dated) *
                          0x9E3779B97F4A7C15u;
    return static_cast<size_t>(hash >> (64 - std::countr_zero(slots_.size())));
  }

  void grow() {
    slots_.assign(std::max<size_t>(64, slots_.size() * 2), 0);
    for (uint32_t i = 0; i < entries_.size(); ++i) {
      size_t at = slot_of(entries_[i].first);
      while (slots_[at] != 0) at = (at + 1) & (slots_.size() - 1);
      slots_[at] = i + 1;
    }
  }

  static constexpr size_t kMostSlotsKept = 1024;
  std::vector<Entry> entries_;
  std::vector<uint32_t> slots_;  // an entry's index + 1, 0 for none
};

// A bin as the scanners and the fold give theirs up: its key and its
// counts, each stopping at 4,294,967,295 as a pair's do (one reader's bin
// would need some 600 GB of log), so that the hundreds of thousands of
// bins a log of times alone makes cost 56 bytes each, not 80, while they
// are made into the timeline's.
struct TakenBin {
  int64_t minute;
  uint32_t reader;
  bool dated;
  StatusCounts<uint32_t> counts;

  explicit TakenBin(const Bins::Entry& bin)
      : minute(bin.first.minute),
        reader(bin.first.reader),
        dated(bin.first.dated),
        counts(bin.second.as<uint32_t>()) {}
};
// The bins in lists, as they are given up.
using TakenBins = std::vector<std::vector<TakenBin>>;

// The first and last minute of some times on one clock; none without
// times.
using MinuteRange = std::optional<std::pair<int64_t, int64_t>>;

// Answers in bins no finer than the spans can be (shortcut 2): of a
// minute until the times counted, on either clock, are so far apart that
// the chosen span cannot be shorter than five minutes, then thirty, then a
// day; with --every, in the spans themselves. The bins of times alone of
// the days before the last one counted are set aside (shortcut 4).
class CoarseningBins {
 public:
  explicit CoarseningBins(std::optional<uint32_t> every)
      : fixed_(every.has_value()) {
    set_width(every.value_or(1));
  }

  // Times alone are counted on days that never go back, as LogClock
  // places them.
  void count(uint32_t reader, const LogTime& time, AnswerStatus status,
             uint32_t ms);
  // Takes the next width while the times counted prove it.
  void coarsen_if_proven();
  uint32_t width() const { return width_; }
  // The bins, given up, in lists: the days done, then the others, each in
  // order of their first answer.
  TakenBins take();

 private:
  // A reader's dated bins near its last (shortcut 5): the indexes in
  // dated_ + 1 (0 for none yet) of the kWindowBins bins from the one that
  // starts at "first_minute".
  static constexpr int64_t kWindowBins = 64;
  struct BinWindow {
    uint32_t reader = kNoWindowReader;
    int64_t first_minute = 0;  // its first bin's
    std::array<uint32_t, kWindowBins> index_plus_one{};
  };
  static constexpr uint32_t kNoWindowReader = 0xFFFFFFFF;

  void forget_windows() { windows_.fill({}); }
  void set_width(uint32_t width);

  const bool fixed_;
  uint32_t width_;
  // ceil(2^32 / width_): a window's bin is its minutes' offset times it,
  // shifted right by 32, exactly (shortcut 5), without a division.
  uint64_t width_reciprocal_;
  std::array<BinWindow, 16> windows_;  // by the reader's index
  Bins dated_;
  Bins alone_;  // of the times alone on day "alone_day_"
  int64_t alone_day_ = 0;
  // The bins of times alone of earlier days, in lists of kDaysDoneList
  // bins: a list that grew by doubling held the old and its copy at once,
  // and its copies cost the fold a sixth of its time.
  static constexpr size_t kDaysDoneList = 4096;
  TakenBins days_done_;
  void set_aside(const Bins& bins);
  // The minutes counted, of times alone and dated.
  std::array<MinuteRange, 2> ranges_;
};

// The widths of span, in minutes, shortest first.
inline constexpr uint32_t kSpanWidths[] = {1,  5,   10,  15,  30,
                                           60, 180, 360, 1440};

// How many spans of "width" minutes the minutes "first" to "last" take.
int64_t span_count(int64_t first, int64_t last, uint32_t width);

int64_t floor_div(int64_t a, int64_t b);

// The minute of "time" on its clock.
int64_t minute_of(const LogTime& time);

// The bin of "minute" in bins of "width" minutes.
int64_t bin_of(int64_t minute, uint32_t width);

// Takes "minute" into "range".
void widen(MinuteRange& range, int64_t minute);

// Whether the minutes of "range" take at most 100 spans of "width"
// minutes, as a chosen span must.
bool fits(const MinuteRange& range, uint32_t width);

// The bins of "bins" as a list of taken ones.
std::vector<TakenBin> taken(const Bins& bins);

// Adds "from" to "to", each bin taken into bins of "width" minutes and, with
// "reader_of", to the reader it gives for the bin's (none for the answers
// that name none).
void add_bins(const TakenBins& from, uint32_t width, Bins& to,
              const std::vector<uint32_t>* reader_of = nullptr);

}  // namespace core

#endif  // PELMORA_CORE_LOG_TIMELINE_BINS_H_
