// SPDX-License-Identifier: MIT
// Reading an answer line's time stamp, and the log's clock.

#include "log/stamp.h"

#include <optional>
#include <string>
#include <string_view>

#include "base/bits.h"
#include "base/text.h"
#include "processing.h"

namespace core {

namespace {

// The value of the "count" digits at "at" of "text", or -1 where one is no
// digit or the text ends first.
int digits_at(std::string_view text, size_t at, size_t count) {
  if (at + count > text.size()) return -1;
  int value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (!is_ascii_digit(text[i])) return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// The day of the date that ends right before "end" of "head" and the
// spaces or tabs after it, when there is one.
std::optional<int64_t> date_before(std::string_view head, size_t end) {
  size_t at = end;
  while (at > 0 && (head[at - 1] == ' ' || head[at - 1] == '\t')) --at;
  if (at == end || at < 10) return std::nullopt;
  const size_t start = at - 10;
  if (head[start + 4] != '/' || head[start + 7] != '/') return std::nullopt;
  if (start > 0 && is_ascii_digit(head[start - 1])) return std::nullopt;
  const int year = digits_at(head, start, 4);
  const int month = digits_at(head, start + 5, 2);
  const int day = digits_at(head, start + 8, 2);
  if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31) {
    return std::nullopt;
  }
  return days_from_civil(year, static_cast<unsigned>(month),
                         static_cast<unsigned>(day));
}

}  // namespace

int64_t days_from_civil(int64_t year, unsigned month, unsigned day) {
  // The days of whole 400-year eras and of the years, months and days of
  // the last one, the year taken to start in March so that a leap day ends
  // it.
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t year_of_era = year - era * 400;
  const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 +
                              static_cast<int64_t>(day) - 1;
  const int64_t day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

namespace {

// The time of the card server's own "YYYY/MM/DD HH:MM:SS" at the line's
// start, when it is there, as seconds of the day.
std::optional<uint32_t> usual_time(std::string_view head) {
  if (head.size() < 19 || head[10] != ' ' || head[13] != ':' ||
      head[16] != ':' || (head.size() > 19 && touches_time(head[19]))) {
    return std::nullopt;
  }
  const int hour = digits_at(head, 11, 2), minute = digits_at(head, 14, 2),
            second = digits_at(head, 17, 2);
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
      second > 59) {
    return std::nullopt;
  }
  return static_cast<uint32_t>(hour * 3600 + minute * 60 + second);
}

// The day of that stamp's date, when it is a date.
std::optional<int64_t> usual_date(std::string_view head) {
  if (head[4] != '/' || head[7] != '/') return std::nullopt;
  const int year = digits_at(head, 0, 4), month = digits_at(head, 5, 2),
            day = digits_at(head, 8, 2);
  if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31) {
    return std::nullopt;
  }
  return days_from_civil(year, static_cast<unsigned>(month),
                         static_cast<unsigned>(day));
}

// The line's stamp, searched for: a time's first ":" is its hour's end, so
// each ":" in turn, with the one or two digits before it; the first dated
// time ends the search, the first time is kept in case none is.
std::optional<Stamp> searched_stamp(std::string_view head) {
  std::optional<Stamp> first;
  for (size_t colon = head.find(':'); colon != std::string_view::npos;
       colon = head.find(':', colon + 1)) {
    if (colon == 0 || !is_ascii_digit(head[colon - 1])) continue;
    const size_t hour_start =
        colon >= 2 && is_ascii_digit(head[colon - 2]) ? colon - 2 : colon - 1;
    if (hour_start > 0 && touches_time(head[hour_start - 1])) continue;
    const int hour = digits_at(head, hour_start, colon - hour_start);
    const int minute = digits_at(head, colon + 1, 2);
    const int second = digits_at(head, colon + 4, 2);
    if (hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        head[colon + 3] != ':' ||
        (colon + 6 < head.size() && touches_time(head[colon + 6]))) {
      continue;
    }
    const Stamp stamp{
        date_before(head, hour_start),
        static_cast<uint32_t>(hour * 3600 + minute * 60 + second)};
    if (stamp.day) return stamp;
    if (!first) first = stamp;
  }
  return first;
}

}  // namespace

std::optional<Stamp> read_stamp(std::string_view head) {
  // The usual stamp is the line's first dated time, since nothing before
  // its hour holds a ":".
  if (const std::optional<uint32_t> time = usual_time(head)) {
    if (const std::optional<int64_t> day = usual_date(head)) {
      return Stamp{day, *time};
    }
  }
  return searched_stamp(head);
}

StampReader::StampReader() {
  constexpr std::string_view kFirstDay = "1970/01/01";
  const std::optional<int64_t> day = usual_date(kFirstDay);
  known_.fill({load_word(kFirstDay.data()), date_tail(kFirstDay), *day});
}

std::optional<Stamp> StampReader::read_unusual(std::string_view head) {
  return searched_stamp(head);
}

std::optional<Stamp> StampReader::read_date(std::string_view head,
                                            uint32_t time, KnownDate& known) {
  const std::optional<int64_t> day = usual_date(head);
  if (!day) return searched_stamp(head);
  known = {load_word(head.data()), date_tail(head), *day};
  return Stamp{day, time};
}

LogTime LogClock::place(const Stamp& stamp) {
  if (stamp.day) return {true, *stamp.day * 86400 + stamp.second};
  if (last_time_alone_ && *last_time_alone_ > stamp.second + 43200) ++day_;
  last_time_alone_ = stamp.second;
  return {false, day_ * 86400 + stamp.second};
}

}  // namespace core
