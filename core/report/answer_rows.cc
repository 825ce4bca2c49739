// SPDX-License-Identifier: MIT
// The answers' tables' rows and their counts as JSON.

#include "report/answer_rows.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/text.h"
#include "log/timeline_bins.h"
#include "processing.h"

namespace core {

namespace {

// The numbers of a row's count columns, none where the row shows "-".
using CountColumns = std::array<std::optional<uint64_t>, kCounts>;

// The order must be that of kCountsHeader, as widths, titles and numbers are matched by index
// alone. The maximum is dropped when nothing was found, so the row shows "-" and not a 0 that
// reads like a measured time.
CountColumns columns_of_counts(const AnswerCounts& c) {
  return {c.answers,
          c.found,
          c.cache,
          c.not_found,
          c.timeout,
          c.rejected,
          c.other,
          c.found_ms_average(),
          c.found ? std::optional<uint64_t>(c.found_ms_max) : std::nullopt};
}

// The longest a uint64_t is written.
constexpr size_t kMaxDigits = 20;

// Starts at 1 so that 0 counts as one digit. The result must equal the length decimal() writes,
// since the padding of a row is computed from it.
size_t decimal_digits(uint64_t value) {
  size_t digits = 1;
  for (; value >= 10; value /= 10) ++digits;
  return digits;
}

// "value" written in "room", of kMaxDigits characters.
std::string_view decimal(uint64_t value, char* room) {
  // Cannot run out of room, as the largest uint64_t has 20 digits. The view points into "room", so
  // it is good only as long as the caller's buffer.
  const char* end = std::to_chars(room, room + kMaxDigits, value).ptr;
  return {room, static_cast<size_t>(end - room)};
}

void append_number(uint64_t value, std::string& text) {
  char room[kMaxDigits];
  text.append(decimal(value, room));
}

// Writes a row: "first" in its column, then each count's text, which
// cell(i, room) gives (writing it in "room" of kMaxDigits characters where
// it must), right in its column, then "last" when it is not empty.
template <typename Cell>
void write_cells(const Widths& widths, std::string_view first, Cell cell,
                 std::string_view last, std::string& line, OutputSink& out) {
  line.assign(first);
  // Pads by columns, not bytes, so Cyrillic labels line up. The min makes the padding 0 for a
  // label wider than the column, where the unsigned subtraction would wrap.
  line.append(widths.first - std::min(widths.first, columns_of(first)), ' ');
  for (size_t i = 0; i < kCounts; ++i) {
    char room[kMaxDigits];
    const std::string_view text = cell(i, room);
    // Unsigned too: "widths" must have measured this row, or a text more than two characters wider
    // than its column would wrap the count.
    line.append(2 + widths.counts[i] - text.size(), ' ');
    line += text;
  }
  if (!last.empty()) line.append("  ").append(last);
  line += '\n';
  out.write(line);
}

// Appends "value", 0 or more, in "digits" digits with leading zeros.
void append_digits(int value, int digits, std::string& text) {
  char written[4];
  // Fills from the right, so 7 in two digits gives "07". "digits" may be at most 4, the size of
  // the buffer, and higher digits of a larger value are lost.
  for (int i = digits - 1; i >= 0; --i, value /= 10) {
    written[i] = static_cast<char>('0' + value % 10);
  }
  text.append(written, static_cast<size_t>(digits));
}

// Appends "2024-03-02" of days since 1970-01-01.
void append_civil_date(int64_t days, std::string& text) {
  // The inverse of days_from_civil (log/stamp.cc), by eras of 400 years.
  days += 719468;
  // Rounding down, also for negative days, keeps day_of_era in 0 to 146096. For 2024-03-02, day
  // 19784, the shifted 739252 gives era 5 and day_of_era 8767.
  const int64_t era = floor_div(days, 146097);
  const int64_t day_of_era = days - era * 146097;
  // Takes the leap days out before dividing by 365: 8767 - 6 gives year 24 of the era. The last
  // term matters only on an era's final day, 146096, which would otherwise land in year 400
  // instead of 399.
  const int64_t year_of_era = (day_of_era - day_of_era / 1460 +
                               day_of_era / 36524 - day_of_era / 146096) /
                              365;
  const int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Years here begin on March 1, which puts the leap day last and lets one formula serve all
  // months. Day 31 gives index 1 and day 1, April 1; index 10 is January.
  const int64_t month_index = (5 * day_of_year + 2) / 153;
  const int64_t day = day_of_year - (153 * month_index + 2) / 5 + 1;
  const int64_t month = month_index < 10 ? month_index + 3 : month_index - 9;
  // January and February close a year that began in March, so their civil year is one higher.
  const int64_t year = year_of_era + era * 400 + (month <= 2);
  // Without the cost of a format, which a timeline of 200,000 spans
  // notices; a stamp's four digits give no other years.
  if (year >= 0 && year <= 9999) {
    append_digits(static_cast<int>(year), 4, text);
  } else {
    text += std::to_string(year);
  }
  text += '-';
  append_digits(static_cast<int>(month), 2, text);
  text += '-';
  append_digits(static_cast<int>(day), 2, text);
}

}  // namespace

// Counts each UTF-8 character once by skipping its continuation bytes: "Первый" has 12 bytes but 6
// columns.
size_t columns_of(std::string_view text) {
  return std::count_if(text.begin(), text.end(),
                       [](char c) { return !is_continuation(c); });
}

void Widths::measure_first(size_t first_columns) {
  // The column never shrinks, and a label beyond the cap widens it only up to the cap. The inner
  // max keeps the upper bound from falling below the lower one, which std::clamp requires.
  first = std::clamp(first_columns, first, std::max(first, kMaxFirstColumns));
}

void Widths::measure_header(size_t first_columns) {
  measure_first(first_columns);
  for (size_t i = 0; i < kCounts; ++i) {
    counts[i] = std::max(counts[i], kCountsHeader[i].size());
  }
}

// Must see each row before any is written, since write_cells relies on the widths. An absent
// number counts as 1, the width of its "-".
void Widths::measure(size_t first_columns, const AnswerCounts& row) {
  measure_first(first_columns);
  const CountColumns columns = columns_of_counts(row);
  for (size_t i = 0; i < kCounts; ++i) {
    counts[i] =
        std::max(counts[i], columns[i] ? decimal_digits(*columns[i]) : 1);
  }
}

// Takes the larger of each width, so rows measured into either object fit afterwards.
void Widths::widen(const Widths& other) {
  first = std::max(first, other.first);
  for (size_t i = 0; i < kCounts; ++i) {
    counts[i] = std::max(counts[i], other.counts[i]);
  }
}

void write_header_row(const Widths& widths, std::string_view first,
                      std::string_view last, std::string& line,
                      OutputSink& out) {
  write_cells(
      widths, first, [](size_t i, char*) { return kCountsHeader[i]; }, last,
      line, out);
}

void write_row(const Widths& widths, std::string_view first,
               const AnswerCounts& counts, std::string_view last,
               std::string& line, OutputSink& out) {
  const CountColumns columns = columns_of_counts(counts);
  write_cells(
      widths, first,
      [&columns](size_t i, char* room) {
        return columns[i] ? decimal(*columns[i], room) : std::string_view("-");
      },
      last, line, out);
}

std::string format_log_time(const LogTime& time, bool with_seconds) {
  std::string text;
  append_log_time(time, with_seconds, text);
  return text;
}

void append_log_time(const LogTime& time, bool with_seconds,
                     std::string& text) {
  // Rounding down keeps "second" in 0 to 86399, as append_digits takes no negative values.
  // Undated, 90061 seconds give day 1 and second 3661, written "+1 01:01:01"; on day 0 the prefix
  // is left out.
  const int64_t day = floor_div(time.seconds, 86400);
  const int64_t second = time.seconds - day * 86400;
  if (time.dated) {
    append_civil_date(day, text);
    text += ' ';
  } else if (day != 0) {
    text += '+';
    text += std::to_string(day);
    text += ' ';
  }
  append_digits(static_cast<int>(second / 3600), 2, text);
  text += ':';
  append_digits(static_cast<int>(second / 60 % 60), 2, text);
  if (with_seconds) {
    text += ':';
    append_digits(static_cast<int>(second % 60), 2, text);
  }
}

// The names are valid UTF-8 already; replacing keeps dump() from throwing.
std::string json_string(std::string_view text) {
  // dump() adds the quotes and escapes, so callers must not add their own. Text outside ASCII
  // stays as UTF-8.
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', /*ensure_ascii=*/false,
            nlohmann::json::error_handler_t::replace);
}

// Every member brings its own leading comma, so the object must already hold a member or the
// caller must remove the first comma. "found_ms" is null without an average, never an object of
// zeros.
void append_counts_json(const AnswerCounts& c, std::string& json) {
  const std::array<std::pair<std::string_view, uint64_t>, 7> members{{
      {",\"answers\":", c.answers},
      {",\"found\":", c.found},
      {",\"cache\":", c.cache},
      {",\"not_found\":", c.not_found},
      {",\"timeout\":", c.timeout},
      {",\"rejected\":", c.rejected},
      {",\"other\":", c.other},
  }};
  for (const auto& [name, count] : members) {
    json.append(name);
    append_number(count, json);
  }
  json.append(",\"found_ms\":");
  const std::optional<uint64_t> average = c.found_ms_average();
  if (!average) {
    json.append("null");
    return;
  }
  json.append("{\"avg\":");
  append_number(*average, json);
  json.append(",\"max\":");
  append_number(c.found_ms_max, json);
  json += '}';
}

std::string first_and_last(const ReaderAnswers& reader) {
  // Only first_answer is tested, so last_answer must be set whenever it is.
  if (!reader.first_answer) return {};
  return "first " + format_log_time(*reader.first_answer, true) + ", last " +
         format_log_time(*reader.last_answer, true);
}

void append_first_and_last_json(const ReaderAnswers& reader,
                                std::string& json) {
  // Pointers spare copying the optionals. Each time is tested on its own, and an unset one is
  // still written, as null, so both members are always present.
  for (const auto& [name, time] :
       {std::pair{",\"first\":", &reader.first_answer},
        std::pair{",\"last\":", &reader.last_answer}}) {
    json.append(name);
    if (*time) {
      json.append("\"").append(format_log_time(**time, true)).append("\"");
    } else {
      json.append("null");
    }
  }
}

}  // namespace core
