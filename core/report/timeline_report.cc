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
  widths.measure_header(kHeaderFirst.size());
  std::string label;  // a span's, reused
  const auto span_label = [&label](const SpanAnswers& span) {
    label.assign("  ");
    append_log_time(span.start, false, label);
    return std::string_view(label);
  };
  for_each_timeline(
      stats, timeline,
      [&](const ReaderAnswers& answers, const ReaderTimeline* reader,
          std::string_view name, bool) {
        widths.measure(columns_of(name), answers.counts);
        if (!reader) return;
        for_each_span(*reader, span_minutes, [&](const SpanAnswers& span) {
          widths.measure(span_label(span).size(), span.counts);
        });
      });
  std::string line;
  write_header_row(widths, kHeaderFirst, "FIRST AND LAST ANSWER", line, out);
  bool first_reader = true;
  for_each_timeline(
      stats, timeline,
      [&](const ReaderAnswers& answers, const ReaderTimeline* reader,
          std::string_view name, bool) {
        if (!first_reader) out.write("\n");
        first_reader = false;
        write_row(widths, name, answers.counts, first_and_last(answers), line,
                  out);
        if (!reader) return;
        for_each_span(*reader, span_minutes, [&](const SpanAnswers& span) {
          write_row(widths, span_label(span), span.counts, {}, line, out);
        });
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
          for_each_span(*reader, span_minutes, [&](const SpanAnswers& span) {
            json.assign(first_span ? "{\"start\":\"" : ",{\"start\":\"");
            first_span = false;
            append_log_time(span.start, false, json);
            json += '"';
            append_counts_json(span.counts, json);
            json += '}';
            out.write(json);
          });
        }
        out.write("]}");
      });
  out.write(no_reader ? "}\n" : "],\"no_reader\":null}\n");
}

}  // namespace core
