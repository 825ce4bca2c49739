// SPDX-License-Identifier: MIT
// TimelineBuilder: each reader's minutes, from pieces in the log's order.

#include "log/timeline.h"

#include <string>
#include <utility>

#include "processing.h"

namespace core {

uint32_t TimelineBuilder::reader_named(const std::string& name) {
  const auto [it, added] = reader_indexes_.try_emplace(
      name, static_cast<uint32_t>(readers_.size()));
  if (added) readers_.push_back({name, {}, {}, {}});
  return it->second;
}

void TimelineBuilder::count(uint32_t reader, const LogTime& time,
                            const TimedAnswer& answer) {
  Building* building;
  if (reader == kNoReaderIndex) {
    if (!no_reader_) no_reader_ = Building{"", time, time, {}};
    building = &*no_reader_;
  } else {
    building = &readers_[reader];
    if (building->minutes.empty()) building->first = time;
  }
  building->last = time;
  const LogTime minute{time.dated,
                       time.seconds - ((time.seconds % 60) + 60) % 60};
  building->minutes[minute].count(answer.status, answer.ms);
}

Timeline TimelineBuilder::take() {
  const auto timeline_of = [](Building& building) {
    ReaderTimeline reader{std::move(building.name), building.first,
                          building.last, {}};
    for (const auto& [start, tally] : building.minutes) {
      reader.minutes.push_back({start, tally.counts()});
    }
    return reader;
  };
  Timeline timeline;
  for (Building& building : readers_) {
    timeline.readers.push_back(timeline_of(building));
  }
  if (no_reader_) timeline.no_reader = timeline_of(*no_reader_);
  timeline.unstamped = unstamped_;
  return timeline;
}

}  // namespace core
