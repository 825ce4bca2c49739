// SPDX-License-Identifier: MIT
// The answers over time: span widths, each reader's spans, and their table
// and JSON.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "log/timeline.h"
#include "processing.h"
#include "report/answer_rows.h"

namespace core {

namespace {

// Appends "value", 0 or more, in "digits" digits with leading zeros.
void append_digits(std::string& text, int value, int digits) {
  char written[4];
  for (int i = digits - 1; i >= 0; --i, value /= 10) {
    written[i] = static_cast<char>('0' + value % 10);
  }
  text.append(written, static_cast<size_t>(digits));
}

// "2024-03-02" of days since 1970-01-01.
std::string civil_date(int64_t days) {
  // The inverse of days_from_civil (log/stamp.cc), by eras of 400 years.
  days += 719468;
  const int64_t era = floor_div(days, 146097);
  const int64_t day_of_era = days - era * 146097;
  const int64_t year_of_era = (day_of_era - day_of_era / 1460 +
                               day_of_era / 36524 - day_of_era / 146096) /
                              365;
  const int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int64_t month_index = (5 * day_of_year + 2) / 153;
  const int64_t day = day_of_year - (153 * month_index + 2) / 5 + 1;
  const int64_t month = month_index < 10 ? month_index + 3 : month_index - 9;
  const int64_t year = year_of_era + era * 400 + (month <= 2);
  std::string text;
  // Without the cost of a format, which a timeline of 200,000 spans
  // notices; a stamp's four digits give no other years.
  if (year >= 0 && year <= 9999) {
    append_digits(text, static_cast<int>(year), 4);
  } else {
    text = std::to_string(year);
  }
  text += '-';
  append_digits(text, static_cast<int>(month), 2);
  text += '-';
  append_digits(text, static_cast<int>(day), 2);
  return text;
}

// Calls visit(answers, timeline, label, named) for each reader of "stats"
// with its timeline (nullptr without one), "no reader" last.
template <typename Visit>
void for_each_timeline(const AnswerStats& stats, const Timeline& timeline,
                       Visit visit) {
  std::unordered_map<std::string_view, const ReaderTimeline*> by_name;
  for (const ReaderTimeline& reader : timeline.readers) {
    by_name.emplace(reader.reader, &reader);
  }
  for (const ReaderAnswers& reader : stats.readers) {
    const auto found = by_name.find(reader.reader);
    visit(reader, found == by_name.end() ? nullptr : found->second,
          std::string_view(reader.reader), true);
  }
  if (stats.no_reader) {
    visit(*stats.no_reader, timeline.no_reader ? &*timeline.no_reader : nullptr,
          std::string_view(kNoReaderLabel), false);
  }
}

}  // namespace

std::string format_log_time(const LogTime& time, bool with_seconds) {
  const int64_t day = floor_div(time.seconds, 86400);
  const int64_t second = time.seconds - day * 86400;
  std::string text;
  if (time.dated) {
    text = civil_date(day);
    text += ' ';
  } else if (day != 0) {
    text = '+';
    text += std::to_string(day);
    text += ' ';
  }
  append_digits(text, static_cast<int>(second / 3600), 2);
  text += ':';
  append_digits(text, static_cast<int>(second / 60 % 60), 2);
  if (with_seconds) {
    text += ':';
    append_digits(text, static_cast<int>(second % 60), 2);
  }
  return text;
}

std::string span_name(uint32_t minutes) {
  if (minutes % 1440 == 0) return std::to_string(minutes / 1440) + "d";
  if (minutes % 60 == 0) return std::to_string(minutes / 60) + "h";
  return std::to_string(minutes) + "m";
}

std::optional<uint32_t> span_minutes_named(std::string_view name) {
  for (const uint32_t minutes : kSpanWidths) {
    if (span_name(minutes) == name) return minutes;
  }
  return std::nullopt;
}

std::string span_names() {
  std::string names;
  for (size_t i = 0; i < std::size(kSpanWidths); ++i) {
    if (i > 0) names += i + 1 == std::size(kSpanWidths) ? " or " : ", ";
    names += span_name(kSpanWidths[i]);
  }
  return names;
}

void write_timeline_table(const AnswerStats& stats, const Timeline& timeline,
                          uint32_t span_minutes, OutputSink& out) {
  constexpr std::string_view kHeaderFirst = "READER / SPAN";
  Widths widths{kHeaderFirst.size()};
  widths.measure(kHeaderFirst.size(), kCountsHeader);
  for_each_timeline(
      stats, timeline,
      [&](const ReaderAnswers& answers, const ReaderTimeline* reader,
          std::string_view label, bool) {
        widths.measure(columns_of(label), counts_of(answers.counts));
        if (!reader) return;
        for (const SpanAnswers& span : spans_of(*reader, span_minutes)) {
          widths.measure(2 + format_log_time(span.start, false).size(),
                         counts_of(span.counts));
        }
      });
  std::string line;
  write_row(widths, kHeaderFirst, kCountsHeader, "FIRST AND LAST ANSWER", line,
            out);
  bool first_reader = true;
  for_each_timeline(
      stats, timeline,
      [&](const ReaderAnswers& answers, const ReaderTimeline* reader,
          std::string_view label, bool) {
        if (!first_reader) out.write("\n");
        first_reader = false;
        write_row(widths, label, counts_of(answers.counts),
                  first_and_last(answers), line, out);
        if (!reader) return;
        for (const SpanAnswers& span : spans_of(*reader, span_minutes)) {
          write_row(widths, "  " + format_log_time(span.start, false),
                    counts_of(span.counts), {}, line, out);
        }
      });
}

void write_timeline_json(const AnswerStats& stats, const Timeline& timeline,
                         uint32_t span_minutes, OutputSink& out) {
  out.write("{\"every\":\"" + span_name(span_minutes) + "\",\"readers\":[");
  bool first_reader = true;
  bool no_reader = false;
  for_each_timeline(
      stats, timeline,
      [&](const ReaderAnswers& answers, const ReaderTimeline* reader,
          std::string_view label, bool named) {
        std::string json;
        if (named) {
          json = first_reader ? "{" : ",{";
          json.append("\"reader\":").append(json_string(label));
          append_first_and_last_json(answers, json);
        } else {
          json = "],\"no_reader\":{";
          no_reader = true;
          const size_t members = json.size();
          append_first_and_last_json(answers, json);
          json.erase(members, 1);  // the comma before the first member
        }
        first_reader = false;
        json.append(",\"spans\":[");
        out.write(json);
        if (reader) {
          bool first_span = true;
          for (const SpanAnswers& span : spans_of(*reader, span_minutes)) {
            json.assign(first_span ? "{" : ",{");
            first_span = false;
            json.append("\"start\":\"")
                .append(format_log_time(span.start, false))
                .append("\"");
            append_counts_json(span.counts, json);
            json += '}';
            out.write(json);
          }
        }
        out.write("]}");
      });
  out.write(no_reader ? "}\n" : "],\"no_reader\":null}\n");
}

}  // namespace core
