// SPDX-License-Identifier: MIT
// reference_answers: the answer scan's definition, written as plainly as it
// reads.

#include "log/reference_answers.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/unicode_regex.h"
#include "log/reference_scan.h"
#include "log/stamp.h"
#include "log/timeline.h"

namespace core {

namespace {

// Reads each log line with regular expressions and counts its answer in plain maps and vectors,
// giving the statistics and the timeline that the answer scan is held against. Both public
// functions walk the text through for_each_answer_line, which hands one parsed AnswerLine at a
// time to a lambda, and both count with the same count(). reference_answers files each answer
// under the readers its label names, then has reference_timeline walk the same text again and
// copies the first and last times over by reader name. The only state kept between calls is the
// function-local static patterns.
enum class Status { kFound, kCache, kNotFound, kTimeout, kRejected, kOther };

// The SID group of each layout, then the rest of the line.
constexpr char kCurrentLayout[] =
    R"(\(([0-9A-Fa-f]+)@([0-9A-Fa-f]+)/[0-9A-Fa-f]+/([0-9A-Fa-f]{4})/(.*))";
// Both layouts capture CAID, PROVID, SID and rest in that order. The current layout's extra hex
// field is left uncaptured, so the same group indexes serve either one.
constexpr char kOldLayout[] =
    R"(\(([0-9A-Fa-f]+)&([0-9A-Fa-f]+)/([0-9A-Fa-f]{4})/(.*))";
// The answer in that rest: the first "):", white space, a status that
// starts with no white space and runs to the first white space that
// "(N ms)" follows, then " by " and the label up to white space, "(" or
// the end.
constexpr char kAnswer[] =
    R"(^.*?\):\s*(\S.*?)\s+\(([0-9]+) ms\)(?: by ([^\s(]*))?)";

// The comparison is exact and case-sensitive except for "rejected", which may have any text after
// it. A "cache4" is therefore kOther, not kCache.
Status status_named(const std::string& status) {
  if (status == "found") return Status::kFound;
  if (status == "cache1" || status == "cache2" || status == "cache3") {
    return Status::kCache;
  }
  if (status == "not found") return Status::kNotFound;
  if (status == "timeout") return Status::kTimeout;
  if (status.rfind("rejected", 0) == 0) return Status::kRejected;
  return Status::kOther;
}

// Clamping after each digit keeps "value" below 2^32 before the next multiplication, so a digit
// run of any length fits 64 bits. "4294967296" gives 4294967295, and further digits leave it
// there.
uint32_t milliseconds(const std::string& digits) {
  uint64_t value = 0;
  for (const char c : digits) {
    value = std::min<uint64_t>(value * 10 + (c - '0'),
                               std::numeric_limits<uint32_t>::max());
  }
  return static_cast<uint32_t>(value);
}

// The limit is tested at each digit, so a long run stops before it can overflow, while leading
// zeros cost nothing: with a "max" of 0xFFFF, "00000500" gives 0x500 and "10000" gives nullopt at
// its fifth digit.
std::optional<uint32_t> hex_at_most(const std::string& digits, uint32_t max) {
  uint64_t value = 0;
  for (const char c : digits) {
    value = value * 16 + std::stoul(std::string(1, c), nullptr, 16);
    if (value > max) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

// Adds one answer to the total and to exactly one status counter. "ms" matters only for kFound;
// the times of other statuses are dropped.
template <typename Count>
void count(BasicAnswerCounts<Count>& counts, Status status, uint32_t ms) {
  ++counts.answers;
  switch (status) {
    case Status::kFound:
      ++counts.found;
      // The room left is compared before adding, because the sum itself would wrap. A full total
      // stays at the maximum.
      counts.found_ms_total =
          counts.found_ms_total > std::numeric_limits<uint64_t>::max() - ms
              ? std::numeric_limits<uint64_t>::max()
              : counts.found_ms_total + ms;
      counts.found_ms_max = std::max(counts.found_ms_max, ms);
      break;
    case Status::kCache:
      ++counts.cache;
      break;
    case Status::kNotFound:
      ++counts.not_found;
      break;
    case Status::kTimeout:
      ++counts.timeout;
      break;
    case Status::kRejected:
      ++counts.rejected;
      break;
    case Status::kOther:
      ++counts.other;
      break;
  }
}

// One reader's answers, its SIDs found through a map.
struct ReaderTally {
  ReaderAnswers answers;
  // Maps a SID to its index in answers.sids. An index stays valid when that vector grows, where a
  // pointer would not.
  std::map<uint16_t, size_t> sid_places;
  // Each SID's answers under each CAID, by the SID's place.
  std::map<size_t, std::map<uint16_t, uint64_t>> caid_answers;

  // Counts one answer for the reader and for its SID. "served" is nullopt when the answer proves
  // no CAID and PROVID pair, and "caid" is read only when "counts_caid" is set.
  void add(uint16_t sid, uint16_t caid, bool counts_caid, Status status,
           uint32_t ms, const std::optional<CaEntry>& served) {
    count(answers.counts, status, ms);
    if (status == Status::kFound)
      answers.found_time_bins.add(found_time_bin(ms), 1);
    // The size is taken before the push below, so a new SID's place is the index its entry is
    // about to get. The reference to the entry must come after that push, which may move the
    // vector's elements.
    const auto [place, is_new] =
        sid_places.try_emplace(sid, answers.sids.size());
    if (is_new) answers.sids.push_back({sid, 0, false, {}});
    SidAnswers& sid_answers = answers.sids[place->second];
    count(sid_answers.counts, status, ms);
    if (counts_caid) {
      // The most asked, the lowest of those as often: the map is in CAID
      // order.
      std::map<uint16_t, uint64_t>& caids = caid_answers[place->second];
      ++caids[caid];
      // max_element returns the first of equal maxima. With 0x0500 and 0x0B00 asked twice each the
      // result is 0x0500; a third 0x0B00 changes it.
      sid_answers.caid = std::max_element(caids.begin(), caids.end(),
                                          [](const auto& a, const auto& b) {
                                            return a.second < b.second;
                                          })
                             ->first;
    }
    if (!served) return;
    sid_answers.served = true;
    // A linear search keeps the pairs free of duplicates and in the order they were first served.
    std::vector<CaEntry>& cas = answers.served_ca;
    if (std::find(cas.begin(), cas.end(), *served) == cas.end()) {
      cas.push_back(*served);
    }
  }
};

// One answer line, read plainly: its text before the SID group, the
// group's SID, CAID and PROVID, the status, the time and the label's
// non-empty parts.
struct AnswerLine {
  // A view into the line being visited, so a visitor must not keep it after its call returns.
  std::string_view head;
  uint16_t sid;
  // Unset when the digits exceed 16 bits for the CAID or 24 bits for the PROVID.
  std::optional<uint32_t> caid, provid;
  Status status;
  uint32_t ms;
  // Repeats are kept: a label "a,,b,a" gives a, b, a, and reader a is then counted twice for one
  // line.
  std::vector<std::string> readers;
};

// Calls visit(line) with each answer line of "text", in order.
template <typename Visit>
void for_each_answer_line(std::string_view text, bool dreambox_mode,
                          Visit visit) {
  static UnicodeRegex current(kCurrentLayout, "current layout");
  static UnicodeRegex old(kOldLayout, "old layout");
  static UnicodeRegex answer_pattern(kAnswer, "answer");
  for (const std::string& line : reference_lines(text)) {
    const auto group = (dreambox_mode ? old : current).groups(line);
    if (!group) continue;
    // A named copy, because the answer's groups are read from it until the end of the iteration.
    const std::string rest((*group)[3]);
    const auto answer = answer_pattern.groups(rest);
    if (!answer) continue;
    AnswerLine read;
    // The group's match starts at the "(" before its CAID.
    read.head = std::string_view(line).substr(
        0, static_cast<size_t>((*group)[0].data() - line.data()) - 1);
    read.status = status_named(std::string((*answer)[0]));
    read.ms = milliseconds(std::string((*answer)[1]));
    // The pattern takes exactly four hex digits here, so the cast loses nothing.
    read.sid = static_cast<uint16_t>(
        std::stoul(std::string((*group)[2]), nullptr, 16));
    read.caid = hex_at_most(std::string((*group)[0]), 0xFFFF);
    read.provid = hex_at_most(std::string((*group)[1]), 0xFFFFFF);
    // The label is optional in the pattern, and the groups may end before it. An empty label
    // leaves "readers" empty.
    const std::string label(answer->size() > 2 ? (*answer)[2] : "");
    // For "a,,b" the starts are 0, 2 and 3, then 5 ends the loop. Capping "comma" at the size
    // matters: npos plus one would wrap to 0 and start over.
    for (size_t from = 0; from <= label.size();) {
      const size_t comma = std::min(label.find(',', from), label.size());
      std::string part = label.substr(from, comma - from);
      from = comma + 1;
      if (!part.empty()) read.readers.push_back(std::move(part));
    }
    visit(read);
  }
}

// A line's first dated time, and its first time, as log/stamp.h words
// them.
constexpr char kStampTime[] =
    R"((?<![0-9:])([01]?[0-9]|2[0-3]):([0-5][0-9]):([0-5][0-9])(?![0-9:]))";
// The time needs no lookbehind of its own, since the blanks after the date already stand before
// its hour.
constexpr char kStampDatedTime[] =
    R"((?<![0-9])([0-9]{4})/(0[1-9]|1[0-2])/(0[1-9]|[12][0-9]|3[01])[ \t]+)"
    R"(([01]?[0-9]|2[0-3]):([0-5][0-9]):([0-5][0-9])(?![0-9:]))";

// The patterns bound the fields, so the result lies in 0 to 86399: 21:04:05 gives 75600 + 240 + 5
// = 75845.
uint32_t second_of_day(std::string_view hour, std::string_view minute,
                       std::string_view second) {
  return static_cast<uint32_t>(std::stoul(std::string(hour)) * 3600 +
                               std::stoul(std::string(minute)) * 60 +
                               std::stoul(std::string(second)));
}

std::optional<Stamp> reference_stamp(std::string_view head) {
  static UnicodeRegex time_pattern(kStampTime, "stamp time");
  static UnicodeRegex dated_pattern(kStampDatedTime, "stamp dated time");
  const std::string text(head);
  // The whole head is searched for a dated time first, so one wins even over a time alone to its
  // left.
  if (const auto dated = dated_pattern.groups(text)) {
    const auto& g = *dated;
    return Stamp{
        days_from_civil(std::stoll(std::string(g[0])),
                        static_cast<unsigned>(std::stoul(std::string(g[1]))),
                        static_cast<unsigned>(std::stoul(std::string(g[2])))),
        second_of_day(g[3], g[4], g[5])};
  }
  const auto time = time_pattern.groups(text);
  if (!time) return std::nullopt;
  return Stamp{std::nullopt, second_of_day((*time)[0], (*time)[1], (*time)[2])};
}

// Gives each reader of "stats" its first and last answer's times from
// "timeline", by its name.
void take_first_and_last(const Timeline& timeline, AnswerStats& stats) {
  const auto take = [](const ReaderTimeline& from, ReaderAnswers& to) {
    to.first_answer = from.first;
    to.last_answer = from.last;
  };
  // The map points into stats.readers, which must not grow while it is in use. A reader with no
  // stamped answer is missing from the timeline and keeps its times as they were.
  std::unordered_map<std::string_view, ReaderAnswers*> by_name;
  for (ReaderAnswers& reader : stats.readers) by_name[reader.reader] = &reader;
  for (const ReaderTimeline& reader : timeline.readers) {
    if (const auto found = by_name.find(reader.reader);
        found != by_name.end()) {
      take(reader, *found->second);
    }
  }
  if (timeline.no_reader && stats.no_reader) {
    take(*timeline.no_reader, *stats.no_reader);
  }
}

}  // namespace

AnswerStats reference_answers(std::string_view text, bool dreambox_mode,
                              const SidSet* caid_sids) {
  std::vector<ReaderTally> readers;
  std::map<std::string, size_t> reader_places;
  std::optional<ReaderTally> no_reader;
  AnswerStats stats;
  for_each_answer_line(text, dreambox_mode, [&](const AnswerLine& line) {
    std::optional<CaEntry> served;
    // Only a found or cached answer whose CAID and PROVID both fit their widths shows what a
    // reader serves.
    if ((line.status == Status::kFound || line.status == Status::kCache) &&
        line.caid && line.provid) {
      served = CaEntry{static_cast<uint16_t>(*line.caid), *line.provid};
    }
    // Totals count a line once, whatever its label: "by a,b" adds one here and one to each of a
    // and b.
    count(stats.totals, line.status, line.ms);
    const bool counts_caid = caid_sids != nullptr && (*caid_sids)[line.sid];
    // A CAID too wide for 16 bits is counted as 0.
    const uint16_t caid = static_cast<uint16_t>(line.caid.value_or(0));
    for (const std::string& part : line.readers) {
      const auto [place, is_new] =
          reader_places.try_emplace(part, readers.size());
      if (is_new) readers.push_back({{part, {}, {}, {}, {}}, {}, {}});
      readers[place->second].add(line.sid, caid, counts_caid, line.status,
                                 line.ms, served);
    }
    if (line.readers.empty()) {
      if (!no_reader) no_reader = ReaderTally{{"", {}, {}, {}, {}}, {}, {}};
      no_reader->add(line.sid, caid, counts_caid, line.status, line.ms,
                     std::nullopt);
    }
  });
  for (ReaderTally& reader : readers) {
    stats.readers.push_back(std::move(reader.answers));
  }
  if (no_reader) stats.no_reader = std::move(no_reader->answers);
  // Runs after the readers and no_reader are in place, because the times are matched to them by
  // name.
  take_first_and_last(reference_timeline(text, dreambox_mode), stats);
  return stats;
}

Timeline reference_timeline(std::string_view text, bool dreambox_mode) {
  struct Building {
    ReaderTimeline timeline;
    std::map<LogTime, AnswerCounts> minutes;
  };
  std::vector<Building> readers;
  std::map<std::string, size_t> reader_places;
  std::optional<Building> no_reader;
  Timeline timeline;
  // The latest stamp, carried over to answer lines that have none. Only answer lines are searched
  // for stamps.
  std::optional<LogTime> last;
  std::optional<uint32_t> last_time_alone;
  // Counts midnights passed by times without a date. Dated stamps neither read nor change it.
  int64_t day = 0;
  const auto add = [](Building& reader, const LogTime& time,
                      const AnswerLine& line) {
    // An empty map marks the reader's first answer, so this test must precede the count() below,
    // which inserts a minute.
    if (reader.minutes.empty()) reader.timeline.first = time;
    reader.timeline.last = time;
    // Rounds down for negative seconds too: -1 gives minute -1, starting at -60, where plain
    // division would give minute 0.
    const int64_t minute =
        time.seconds >= 0 ? time.seconds / 60 : (time.seconds - 59) / 60;
    count(reader.minutes[{time.dated, minute * 60}], line.status, line.ms);
  };
  for_each_answer_line(text, dreambox_mode, [&](const AnswerLine& line) {
    if (const std::optional<Stamp> stamp = reference_stamp(line.head)) {
      if (stamp->day) {
        last = LogTime{true, *stamp->day * 86400 + stamp->second};
      } else {
        // A time alone going back by more than twelve hours is the next
        // day's.
        if (last_time_alone &&
            *last_time_alone - int64_t{stamp->second} > 12 * 3600) {
          // From 23:59:50 to 00:00:10 the difference is 86390 - 10 = 86380, above 43200, so a day
          // passes. The subtraction is signed; unsigned, a step forward would wrap to a huge value
          // and pass for a new day.
          ++day;
        }
        last_time_alone = stamp->second;
        last = LogTime{false, day * 86400 + stamp->second};
      }
    }
    // True only before the first stamp, as "last" is never cleared. The line counts once for each
    // reader it names, or once when it names none, just as add would have counted it.
    if (!last) {
      timeline.unstamped += std::max<size_t>(line.readers.size(), 1);
      return;
    }
    for (const std::string& part : line.readers) {
      const auto [place, is_new] =
          reader_places.try_emplace(part, readers.size());
      if (is_new) readers.push_back({{part, {}, {}, {}}, {}});
      add(readers[place->second], *last, line);
    }
    if (line.readers.empty()) {
      if (!no_reader) no_reader = Building{{"", {}, {}, {}}, {}};
      add(*no_reader, *last, line);
    }
  });
  // Lists the minutes in the map's key order, then moves the timeline out, so each Building can be
  // taken only once.
  const auto take = [](Building& reader) {
    for (const auto& [start, counts] : reader.minutes) {
      reader.timeline.bins.push_back({start, counts});
    }
    return std::move(reader.timeline);
  };
  for (Building& reader : readers) timeline.readers.push_back(take(reader));
  if (no_reader) timeline.no_reader = take(*no_reader);
  return timeline;
}

}  // namespace core
