// SPDX-License-Identifier: MIT
// Bins and CoarseningBins, whose design timeline.h explains.

#include "log/timeline_bins.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "processing.h"

namespace core {

namespace {

// The widths a scanner's bins take, and for each the widest span that
// must give more than 100 spans over its times before it may take the
// next (shortcut 2).
struct BinLevel {
  uint32_t minutes;
  uint32_t widest_below_next;
};
// A range picks its width by the spans it takes. Minutes 0 to 1200 take 1201 spans of 1, so bins
// go to 5, but only 81 spans of 15, so they stay there. The last entry's 0 is never tested, as no
// width follows.
constexpr BinLevel kBinLevels[] = {{1, 1}, {5, 15}, {30, 360}, {1440, 0}};

constexpr int64_t kMostSpans = 100;

}  // namespace

int64_t floor_div(int64_t a, int64_t b) {
  // C++ division truncates toward zero, so a quotient of unlike signs with a remainder is one too
  // high: -1 / 60 gives 0, corrected to -1.
  return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

int64_t span_count(int64_t first, int64_t last, uint32_t width) {
  return floor_div(last, width) - floor_div(first, width) + 1;
}

int64_t minute_of(const LogTime& time) { return floor_div(time.seconds, 60); }

int64_t bin_of(int64_t minute, uint32_t width) {
  return floor_div(minute, width) * width;
}

void widen(MinuteRange& range, int64_t minute) {
  range = range ? std::pair(std::min(range->first, minute),
                            std::max(range->second, minute))
                : std::pair(minute, minute);
}

bool fits(const MinuteRange& range, uint32_t width) {
  return !range || span_count(range->first, range->second, width) <= kMostSpans;
}

std::vector<TakenBin> taken(const Bins& bins) {
  return std::vector<TakenBin>(bins.begin(), bins.end());
}

void add_bins(const TakenBins& from, uint32_t width, Bins& to,
              const std::vector<uint32_t>* reader_of) {
  for (const std::vector<TakenBin>& list : from) {
    for (const TakenBin& bin : list) {
      // The index for no reader lies outside "reader_of", so it must pass through unmapped.
      const uint32_t reader = reader_of && bin.reader != kNoReaderIndex
                                  ? (*reader_of)[bin.reader]
                                  : bin.reader;
      to[{reader, bin.dated, bin_of(bin.minute, width)}].add(
          bin.counts.as<uint64_t>());
    }
  }
}

void CoarseningBins::count(uint32_t reader, const LogTime& time,
                           AnswerStatus status, uint32_t ms) {
  const int64_t minute = minute_of(time);
  widen(ranges_[time.dated], minute);
  if (time.dated) {
    BinWindow& window = windows_[reader % windows_.size()];
    int64_t offset = minute - window.first_minute;
    if (window.reader != reader || offset < 0 ||
        offset >= kWindowBins * width_) {
      window.reader = reader;
      // The window opens 32 bins before this answer's, leaving room for times that go back. With
      // width 5, minute 1003 is in bin 1000 and the window starts at 840.
      window.first_minute = bin_of(minute, width_) - kWindowBins / 2 * width_;
      window.index_plus_one.fill(0);
      offset = minute - window.first_minute;
    }
    // Offset 163 at width 5 times 858993460, shifted, gives place 32, and 840 + 32 * 5 is bin 1000
    // again. The check above keeps the offset from being negative or past the array.
    const size_t place = static_cast<size_t>(
        static_cast<uint64_t>(offset) * width_reciprocal_ >> 32);
    uint32_t& index = window.index_plus_one[place];
    if (index == 0) {
      // Keeping the index is sound because the table only appends; whatever replaces or empties
      // dated_ must forget the windows.
      index = dated_.index_of({reader, true,
                               window.first_minute +
                                   static_cast<int64_t>(place) * width_}) +
              1;
    }
    dated_.at(index - 1).count(status, ms);
    return;
  }
  const BinKey key{reader, false, bin_of(minute, width_)};
  // Every width divides a day, so that a bin lies within one.
  const int64_t day = floor_div(minute, 1440);
  if (day > alone_day_ && alone_.size() > 0) {
    set_aside(alone_);
    alone_.clear();
  }
  alone_day_ = std::max(alone_day_, day);
  alone_[key].count(status, ms);
}

void CoarseningBins::set_width(uint32_t width) {
  width_ = width;
  width_reciprocal_ = ((uint64_t{1} << 32) + width - 1) / width;
  // The windows' places are counted in the old width.
  forget_windows();
}

void CoarseningBins::set_aside(const Bins& bins) {
  for (const Bins::Entry& bin : bins) {
    // A new list starts once the last is full, so no list outgrows its reservation and gets
    // copied.
    if (days_done_.empty() || days_done_.back().size() == kDaysDoneList) {
      days_done_.emplace_back().reserve(kDaysDoneList);
    }
    days_done_.back().emplace_back(bin);
  }
}

TakenBins CoarseningBins::take() {
  // The windows hold indexes into dated_, which is emptied below.
  forget_windows();
  TakenBins lists = std::exchange(days_done_, {});
  for (Bins* bins : {&alone_, &dated_}) {
    lists.push_back(taken(*bins));
    *bins = {};
  }
  return lists;
}

void CoarseningBins::coarsen_if_proven() {
  if (fixed_) return;
  // One call may take several widths, as the next pass tests the width just set. A single clock
  // whose range no longer fits is enough to move on.
  for (size_t level = 0; level + 1 < std::size(kBinLevels); ++level) {
    if (kBinLevels[level].minutes != width_) continue;
    const uint32_t widest = kBinLevels[level].widest_below_next;
    if (std::all_of(ranges_.begin(), ranges_.end(),
                    [widest](const MinuteRange& range) {
                      return fits(range, widest);
                    })) {
      return;
    }
    // The width must change first: the regrouping below reads width_.
    set_width(kBinLevels[level + 1].minutes);
    const auto coarser = [this](const auto& entries) {
      Bins bins;
      for (const auto& [key, tally] : entries) {
        bins[{key.reader, key.dated, bin_of(key.minute, width_)}].add(tally);
      }
      return bins;
    };
    dated_ = coarser(dated_);
    alone_ = coarser(alone_);
    // Bins set aside can now share a key, so they are merged in a table before being listed again.
    Bins days;
    add_bins(days_done_, width_, days);
    days_done_.clear();
    set_aside(days);
  }
}

}  // namespace core
