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

#include "base/bits.h"
#include "base/text.h"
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

// Whether "c", next to a time's digits, makes them no time: a digit or ":".
inline bool touches_time(char c) { return is_ascii_digit(c) || c == ':'; }

// The time of the card server's own "YYYY/MM/DD HH:MM:SS" at the start of
// "head", as seconds of the day, its date unread: its eight bytes
// "HH:MM:SS" read as one word. The colons are compared as bytes; each of
// the six others, less '0' (by xor), must be below 10: no bit above the
// low four, and none either once 6 is added to each (no sum carries into
// the next byte, as each is below 16). Inline, as StampReader::read is,
// for the scanners' loop over the lines.
inline std::optional<uint32_t> usual_time_in_word(std::string_view head) {
  if (head.size() < 19 || head[10] != ' ' ||
      (head.size() > 19 && touches_time(head[19]))) {
    return std::nullopt;
  }
  constexpr uint64_t kColons = 0x0000FF0000FF0000u;
  constexpr uint64_t kHighNibbles = 0xF0F0F0F0F0F0F0F0u;
  const uint64_t word = load_word(head.data() + 11);
  if ((word & kColons) != 0x00003A00003A0000u) return std::nullopt;
  const uint64_t digits = (word & ~kColons) ^ 0x3030003030003030u;
  if ((digits & kHighNibbles) != 0 ||
      ((digits + kEachByte * 6) & kHighNibbles) != 0) {
    return std::nullopt;
  }
  const auto two_digits = [digits](int at) {
    return static_cast<uint32_t>((digits >> (8 * at) & 0xFF) * 10 +
                                 (digits >> (8 * at + 8) & 0xFF));
  };
  const uint32_t hour = two_digits(0), minute = two_digits(3),
                 second = two_digits(6);
  if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  return hour * 3600 + minute * 60 + second;
}

// The last two bytes of the usual stamp's date, as one number.
inline uint16_t date_tail(std::string_view head) {
  return static_cast<uint16_t>(static_cast<uint8_t>(head[8]) |
                               static_cast<uint8_t>(head[9]) << 8);
}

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
  // Inline: the lines' usual stamps, of a date in the cache, are nearly
  // all the reader reads.
  std::optional<Stamp> read(std::string_view head) {
    const std::optional<uint32_t> time = usual_time_in_word(head);
    if (!time) [[unlikely]] {
      return read_unusual(head);
    }
    const uint64_t date_head = load_word(head.data());
    const uint16_t tail = date_tail(head);
    KnownDate& known = known_[hash_bits(
        date_head ^ static_cast<uint64_t>(tail) << 48, kKnownDateBits)];
    if (known.head == date_head && known.tail == tail) [[likely]] {
      return Stamp{known.day, *time};
    }
    return read_date(head, *time, known);
  }

 private:
  struct KnownDate {
    uint64_t head = 0;  // the date's first eight bytes
    uint16_t tail = 0;  // and its last two
    int64_t day = 0;
  };
  // read() of a "head" without the usual stamp's time.
  static std::optional<Stamp> read_unusual(std::string_view head);
  // read() of a "head" with the usual stamp's time "time", whose date's
  // entry "known" holds another date.
  std::optional<Stamp> read_date(std::string_view head, uint32_t time,
                                 KnownDate& known);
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
