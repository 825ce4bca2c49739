// SPDX-License-Identifier: MIT
// The time stamp an answer line carries before its SID group, and where a
// stamp falls on the log's own clock.
//
// A time is "H:MM:SS" or "HH:MM:SS" (hour 0 to 23, minute and second 00 to
// 59) in the line's text before its SID group that no digit or ":" touches
// on either side; it is dated when "YYYY/MM/DD" (month 01 to 12, day 01 to
// 31, no digit before it) and spaces or tabs come right before it, as the
// card server writes "2024/03/02 21:10:00" and "2010/02/21  9:05:12". A
// line's stamp is its first dated time, or without one its first time:
// logs pasted or sent to syslog may carry the time alone, and syslog puts
// its own time alone before the server's dated one ("Mar  3 02:10:59 box
// oscam: 2024/03/05 12:40:02 ...").

#ifndef PELMORA_CORE_LOG_STAMP_H_
#define PELMORA_CORE_LOG_STAMP_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "processing.h"

namespace core {

struct Stamp {
  std::optional<int64_t> day;  // days since 1970-01-01, when dated
  uint32_t second;             // of the day
  bool operator==(const Stamp&) const = default;
};

// The stamp of "head", a line's text before its SID group, when it has one:
// the plain reading, of one line alone.
std::optional<Stamp> read_stamp(std::string_view head);

// Reads the stamps of a log's lines in turn, each as read_stamp does. A
// log's lines share their date for a whole day, and a month's log holds
// a few dozen dates, so the days of the usual stamps' dates are kept in a
// small cache by the date's ten bytes, and a line of a date in it costs
// the reading of its time alone; that time's eight bytes are read as one
// word. Together they take a twentieth off --stats. Invariant: every entry
// holds the ten bytes of a date read whole, with its day (at first
// 1970/01/01's). Stamp.TheReaderGivesWhatReadStampGivesLineAfterLine holds it
// against read_stamp.
class StampReader {
 public:
  StampReader();
  std::optional<Stamp> read(std::string_view head);

 private:
  struct KnownDate {
    uint64_t head = 0;  // the date's first eight bytes
    uint16_t tail = 0;  // and its last two
    int64_t day = 0;
  };
  static constexpr int kKnownDateBits = 8;
  std::array<KnownDate, size_t{1} << kKnownDateBits> known_{};
};

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar
// (a day past its month's end runs on into the next).
int64_t days_from_civil(int64_t year, unsigned month, unsigned day);

// Places stamps, in the log's order, on its clock: a dated one at its date
// and time; a time alone on the first such stamp's day (day 0), and on the
// next day once a time goes back by more than twelve hours from the one
// before it. A time that goes back less stays on its day.
class LogClock {
 public:
  LogTime place(const Stamp& stamp);

 private:
  std::optional<uint32_t> last_time_alone_;
  int64_t day_ = 0;
};

}  // namespace core

#endif  // PELMORA_CORE_LOG_STAMP_H_
