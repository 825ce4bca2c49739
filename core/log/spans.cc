// SPDX-License-Identifier: MIT
// The spans a timeline is shown in: the span chosen for it, and a reader's
// bins summed in spans of a width.

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "log/timeline.h"
#include "log/timeline_bins.h"
#include "processing.h"

namespace core {

uint32_t choose_span(const Timeline& timeline) {
  // The first and last bin of each clock, of times alone and dated.
  std::array<MinuteRange, 2> ranges;
  const auto take = [&](const ReaderTimeline& reader) {
    for (const SpanAnswers& bin : reader.bins) {
      widen(ranges[bin.start.dated], minute_of(bin.start));
    }
  };
  for (const ReaderTimeline& reader : timeline.readers) take(reader);
  if (timeline.no_reader) take(*timeline.no_reader);
  for (const uint32_t width : kSpanWidths) {
    if (width % timeline.bin_minutes != 0) continue;
    if (std::all_of(
            ranges.begin(), ranges.end(),
            [width](const MinuteRange& range) { return fits(range, width); })) {
      return width;
    }
  }
  return kSpanWidths[std::size(kSpanWidths) - 1];
}

LogTime span_start(const LogTime& time, uint32_t minutes) {
  const int64_t width = int64_t{minutes} * 60;
  return {time.dated, floor_div(time.seconds, width) * width};
}

void for_each_span(std::span<const SpanAnswers> bins, uint32_t minutes,
                   const std::function<void(const SpanAnswers&)>& visit) {
  std::optional<SpanAnswers> span;
  for (const SpanAnswers& bin : bins) {
    const LogTime start = span_start(bin.start, minutes);
    if (span && span->start != start) visit(*span);
    if (!span || span->start != start) span = SpanAnswers{start, {}};
    span->counts.add(bin.counts);
  }
  if (span) visit(*span);
}

std::vector<SpanAnswers> spans_of(const ReaderTimeline& reader,
                                  uint32_t minutes) {
  std::vector<SpanAnswers> spans;
  for_each_span(reader.bins, minutes,
                [&spans](const SpanAnswers& span) { spans.push_back(span); });
  return spans;
}

}  // namespace core
