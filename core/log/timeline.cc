// SPDX-License-Identifier: MIT
// TimedCounts and TimelineBuilder, whose design timeline.h explains, and
// every reader's bins as one's.

#include "log/timeline.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/in_parallel.h"
#include "processing.h"

namespace core {

namespace {

// Sums the bins of one start, which lie side by side in "bins", in place.
void sum_bins_of_one_start(std::vector<SpanAnswers>& bins) {
  size_t kept = 0;
  for (size_t i = 0; i < bins.size(); ++i) {
    if (kept > 0 && bins[kept - 1].start == bins[i].start) {
      bins[kept - 1].counts.add(bins[i].counts);
    } else {
      if (kept != i) bins[kept] = bins[i];
      ++kept;
    }
  }
  bins.resize(kept);
}

// Each reader's bins of "lists" in bins of "width" minutes, in order of
// time, those of one start summed; list_of(reader) tells the list of a
// bin's reader, below "readers". Made on "threads" threads: a log of times
// alone can make hundreds of thousands of bins, whose making is mostly the
// faults of their new pages. Each part of the lists counts its bins of
// each reader, which gives its first place in each reader's list, and then
// fills them in there, in the lists' order.
template <typename ListOf>
std::vector<std::vector<SpanAnswers>> bins_by_reader(const TakenBins& lists,
                                                     size_t readers,
                                                     ListOf list_of,
                                                     uint32_t width,
                                                     size_t threads) {
  // The lists in parts of at most kMostBinsAPart, in their order.
  constexpr size_t kMostBinsAPart = 4096;
  std::vector<std::span<const TakenBin>> parts;
  for (const std::vector<TakenBin>& list : lists) {
    for (size_t at = 0; at < list.size(); at += kMostBinsAPart) {
      parts.push_back(std::span(list).subspan(
          at, std::min(kMostBinsAPart, list.size() - at)));
    }
  }
  // A part's bins of each reader, then its next place in each.
  std::vector<size_t> place(parts.size() * readers);
  in_parallel(parts.size(), threads, [&](size_t part) {
    size_t* const counts = &place[part * readers];
    for (const TakenBin& bin : parts[part]) ++counts[list_of(bin.reader)];
  });
  std::vector<size_t> sizes(readers);
  for (size_t r = 0; r < readers; ++r) {
    for (size_t part = 0; part < parts.size(); ++part) {
      const size_t count = std::exchange(place[part * readers + r], sizes[r]);
      sizes[r] += count;
    }
  }
  std::vector<std::vector<SpanAnswers>> bins_of(readers);
  in_parallel(readers, threads, [&](size_t r) { bins_of[r].resize(sizes[r]); });
  in_parallel(parts.size(), threads, [&](size_t part) {
    size_t* const next = &place[part * readers];
    for (const TakenBin& bin : parts[part]) {
      const size_t r = list_of(bin.reader);
      bins_of[r][next[r]++] = {{bin.dated, bin_of(bin.minute, width) * 60},
                               bin.counts.counts<uint64_t>()};
    }
  });
  in_parallel(readers, threads, [&](size_t r) {
    std::vector<SpanAnswers>& bins = bins_of[r];
    const auto by_start = [](const SpanAnswers& a, const SpanAnswers& b) {
      return a.start < b.start;
    };
    const auto sorted_end =
        std::is_sorted_until(bins.begin(), bins.end(), by_start);
    std::sort(sorted_end, bins.end(), by_start);
    std::inplace_merge(bins.begin(), sorted_end, bins.end(), by_start);
    sum_bins_of_one_start(bins);
  });
  return bins_of;
}

}  // namespace

void FirstAndLast::note(const AnswerPlace& place, const LogTime& time) {
  if (!any_ || place < first_place()) {
    first_piece_ = place.piece;
    first_in_piece_ = place.in_piece;
    first_dated_ = time.dated;
    first_seconds_ = time.seconds;
  }
  if (!any_ || place > last_place()) {
    last_piece_ = place.piece;
    last_in_piece_ = place.in_piece;
    last_dated_ = time.dated;
    last_seconds_ = time.seconds;
  }
  any_ = true;
}

void FirstAndLast::add(const FirstAndLast& other) {
  if (!other.any_) return;
  note(other.first_place(), other.first());
  note(other.last_place(), other.last());
}

TimedCounts::TimedCounts(std::optional<uint32_t> every, bool with_bins)
    : with_bins_(with_bins), bins_(every) {}

void TimedCounts::start_piece(uint64_t place) {
  piece_ = PieceTimeline{place, {}, {}, {}, -1};
  now_.reset();
  in_piece_ = 0;
}

void TimedCounts::note_time_alone(const Stamp& stamp) {
  now_.reset();
  piece_.times_alone.push_back(stamp);
  piece_.last_dated.reset();
  piece_.last_time_alone = static_cast<int32_t>(piece_.times_alone.size() - 1);
}

void TimedCounts::end_piece() {
  pieces_.push_back(std::move(piece_));
  piece_ = {};
  bins_.coarsen_if_proven();
}

std::vector<uint32_t> TimelineBuilder::join_named(size_t answers_readers) {
  std::vector<uint32_t> named(readers_.size());
  std::vector<uint32_t> first_of(answers_readers, kNoReaderIndex);
  for (uint32_t r = 0; r < readers_.size(); ++r) {
    uint32_t& first = first_of[in_answers_[r]];
    if (first == kNoReaderIndex) {
      first = r;
    } else {
      firsts_[first].add(firsts_[r]);
    }
    named[r] = first;
  }
  return named;
}

uint32_t TimelineBuilder::reader_of(uint32_t index, const void* scanner) {
  if (index == kNoReaderIndex) return kNoReaderIndex;
  std::vector<uint32_t>& index_in = index_in_[scanner];
  if (index_in.size() <= index) index_in.resize(index + 1, kNoReaderIndex);
  if (index_in[index] == kNoReaderIndex) {
    index_in[index] = static_cast<uint32_t>(readers_.size());
    readers_.push_back({scanner, index});
    firsts_.emplace_back();
  }
  return index_in[index];
}

void TimelineBuilder::fold(const PieceTimeline& piece, const void* scanner) {
  times_.clear();
  for (const Stamp& stamp : piece.times_alone) {
    times_.push_back(clock_.place(stamp));
  }
  for (const TimedAnswer& answer : piece.answers) {
    const std::optional<LogTime> time =
        answer.time_alone >= 0
            ? std::optional<LogTime>(times_[answer.time_alone])
            : last_time_;
    if (!time) {
      ++unstamped_;
      continue;
    }
    const uint32_t reader = reader_of(answer.reader, scanner);
    (reader == kNoReaderIndex ? no_reader_first_ : firsts_[reader])
        .note({piece.place, answer.in_piece}, *time);
    if (with_bins_) folded_bins_.count(reader, *time, answer.status, answer.ms);
  }
  folded_bins_.coarsen_if_proven();
  if (piece.last_dated) {
    last_time_ = piece.last_dated;
  } else if (piece.last_time_alone >= 0) {
    last_time_ = times_[piece.last_time_alone];
  }
}

void TimelineBuilder::add(TimedCounts& counts, uint32_t width,
                          const void* scanner) {
  no_reader_first_.add(counts.no_reader_first_and_last());
  scanners_firsts_.push_back({scanner, &counts.first_and_last()});
  // First and last alone: give_first_and_last reads them where they are,
  // as a log can have a million readers.
  if (!with_bins_) return;
  const std::vector<FirstAndLast>& firsts = counts.first_and_last();
  std::vector<uint32_t> reader_in(firsts.size(), kNoReaderIndex);
  for (uint32_t r = 0; r < firsts.size(); ++r) {
    if (!firsts[r].any()) continue;
    reader_in[r] = reader_of(r, scanner);
    firsts_[reader_in[r]].add(firsts[r]);
  }
  width_ = width;
  add_bins(counts.take_bins(), width, bins_, &reader_in);
}

Timeline TimelineBuilder::take(const AnswerStats& stats, size_t threads) {
  const std::vector<uint32_t> named = join_named(stats.readers.size());
  Timeline timeline;
  timeline.unstamped = unstamped_;
  // The scanners' bins and the folded answers' in the wider of their
  // widths, which each is a whole number of. The folded answers' bins
  // first: they come in the log's order, which is mostly that of time, so
  // that only the scanners' are sorted and then merged in.
  const uint32_t width = std::max(width_, folded_bins_.width());
  timeline.bin_minutes = width;
  const size_t no_reader = readers_.size();
  TakenBins lists = folded_bins_.take();
  lists.push_back(taken(bins_));
  bins_ = {};
  std::vector<std::vector<SpanAnswers>> bins_of = bins_by_reader(
      lists, no_reader + 1,
      [&](uint32_t reader) {
        return reader == kNoReaderIndex ? no_reader : named[reader];
      },
      width, threads);
  // The readers in order of first answer.
  std::vector<uint32_t> order;
  for (uint32_t r = 0; r < readers_.size(); ++r) {
    if (named[r] == r && firsts_[r].any()) order.push_back(r);
  }
  std::sort(order.begin(), order.end(), [this](uint32_t a, uint32_t b) {
    return firsts_[a].first_place() < firsts_[b].first_place();
  });
  timeline.readers.reserve(order.size());
  for (const uint32_t r : order) {
    timeline.readers.push_back({stats.readers[in_answers_[r]].reader,
                                firsts_[r].first(), firsts_[r].last(),
                                std::move(bins_of[r])});
  }
  if (no_reader_first_.any()) {
    timeline.no_reader =
        ReaderTimeline{"", no_reader_first_.first(), no_reader_first_.last(),
                       std::move(bins_of[no_reader])};
  }
  return timeline;
}

void TimelineBuilder::give_first_and_last(const ReaderIndex& index_in_stats,
                                          AnswerStats& stats) {
  in_answers_.resize(readers_.size());
  for (size_t r = 0; r < readers_.size(); ++r) {
    in_answers_[r] = index_in_stats(readers_[r].scanner, readers_[r].index);
  }
  // The folded answers' readers, and each scanner's own; with the bins the
  // former hold the latter already.
  const auto each_given = [&](const auto& visit) {
    for (size_t r = 0; r < readers_.size(); ++r) {
      visit(in_answers_[r], firsts_[r]);
    }
    if (with_bins_) return;
    for (const auto& [scanner, firsts] : scanners_firsts_) {
      for (uint32_t r = 0; r < firsts->size(); ++r) {
        visit(index_in_stats(scanner, r), (*firsts)[r]);
      }
    }
  };
  // Those given more than once are joined apart: a log can have a million
  // readers, nearly all of them given once.
  std::vector<uint8_t> times_given(stats.readers.size());
  each_given([&](uint32_t reader, const FirstAndLast& from) {
    if (from.any()) {
      times_given[reader] =
          static_cast<uint8_t>(std::min(times_given[reader] + 1, 2));
    }
  });
  const auto give = [](const FirstAndLast& from, ReaderAnswers& to) {
    if (!from.any()) return;
    to.first_answer = from.first();
    to.last_answer = from.last();
  };
  std::unordered_map<uint32_t, FirstAndLast> given_more_than_once;
  each_given([&](uint32_t reader, const FirstAndLast& from) {
    if (times_given[reader] > 1) {
      given_more_than_once[reader].add(from);
    } else {
      give(from, stats.readers[reader]);
    }
  });
  for (const auto& [reader, joined] : given_more_than_once) {
    give(joined, stats.readers[reader]);
  }
  if (stats.no_reader) give(no_reader_first_, *stats.no_reader);
}

ReaderTimeline all_readers(const Timeline& timeline) {
  ReaderTimeline all{"", {}, {}, {}};
  bool any = false;
  const auto take = [&](const ReaderTimeline& reader) {
    if (reader.bins.empty()) return;
    all.first = any ? std::min(all.first, reader.first) : reader.first;
    all.last = any ? std::max(all.last, reader.last) : reader.last;
    any = true;
    all.bins.insert(all.bins.end(), reader.bins.begin(), reader.bins.end());
  };
  for (const ReaderTimeline& reader : timeline.readers) take(reader);
  if (timeline.no_reader) take(*timeline.no_reader);
  std::stable_sort(all.bins.begin(), all.bins.end(),
                   [](const SpanAnswers& a, const SpanAnswers& b) {
                     return a.start < b.start;
                   });
  sum_bins_of_one_start(all.bins);
  return all;
}

}  // namespace core
