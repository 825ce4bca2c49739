// SPDX-License-Identifier: MIT
// The answers over time: span widths, each reader's spans, and their table
// and JSON.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/in_parallel.h"
#include "log/shared_reading.h"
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

// A span's row's first column, "  2024-03-02 21:10", written in "label".
std::string_view span_label(const SpanAnswers& span, std::string& label) {
  label.assign("  ");
  append_log_time(span.start, false, label);
  return label;
}

// Some rows of the table: a reader's own row when "head" (after an empty
// line but for the first reader's), and the spans "bins" make.
struct TablePiece {
  const ReaderAnswers* answers;
  std::string_view label;
  bool head;
  bool first_reader;
  std::span<const SpanAnswers> bins;
};

// About the rows of a piece, whose text is made on one thread.
constexpr size_t kBinsPerPiece = 2048;

// The table's rows in pieces, in order: each reader's row with its first
// spans, then its further spans a few thousand at a time, the bins of one
// span always in one piece.
std::vector<TablePiece> table_pieces(const AnswerStats& stats,
                                     const Timeline& timeline,
                                     uint32_t span_minutes) {
  std::vector<TablePiece> pieces;
  bool first_reader = true;
  for_each_timeline(
      stats, timeline,
      [&](const ReaderAnswers& answers, const ReaderTimeline* reader,
          std::string_view label, bool) {
        const std::span<const SpanAnswers> bins =
            reader ? std::span<const SpanAnswers>(reader->bins)
                   : std::span<const SpanAnswers>();
        size_t begin = 0;
        do {
          size_t end = std::min(bins.size(), begin + kBinsPerPiece);
          while (end < bins.size() &&
                 span_start(bins[end].start, span_minutes) ==
                     span_start(bins[end - 1].start, span_minutes)) {
            ++end;
          }
          pieces.push_back({&answers, label, begin == 0, first_reader,
                            bins.subspan(begin, end - begin)});
          begin = end;
        } while (begin < bins.size());
        first_reader = false;
      });
  return pieces;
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
                          uint32_t span_minutes, OutputSink& out,
                          size_t threads) {
  threads = reading_threads(threads);
  const std::vector<TablePiece> pieces =
      table_pieces(stats, timeline, span_minutes);
  constexpr std::string_view kHeaderFirst = "READER / SPAN";
  std::vector<Widths> piece_widths(pieces.size(), Widths{kHeaderFirst.size()});
  in_parallel(pieces.size(), threads, [&](size_t i) {
    const TablePiece& piece = pieces[i];
    Widths& widths = piece_widths[i];
    if (piece.head) {
      widths.measure(columns_of(piece.label), piece.answers->counts);
    }
    std::string label;
    for_each_span(piece.bins, span_minutes, [&](const SpanAnswers& span) {
      widths.measure(span_label(span, label).size(), span.counts);
    });
  });
  Widths widths{kHeaderFirst.size()};
  widths.measure_header(kHeaderFirst.size());
  for (const Widths& piece : piece_widths) widths.widen(piece);
  std::string line;
  write_header_row(widths, kHeaderFirst, "FIRST AND LAST ANSWER", line, out);
  write_in_pieces(
      pieces.size(), threads,
      [&](size_t i, std::string& text) {
        const TablePiece& piece = pieces[i];
        StringSink rows;
        rows.text = std::move(text);  // empty, with the room of its last use
        std::string row, label;
        if (piece.head) {
          if (!piece.first_reader) rows.write("\n");
          write_row(widths, piece.label, piece.answers->counts,
                    first_and_last(*piece.answers), row, rows);
        }
        for_each_span(piece.bins, span_minutes, [&](const SpanAnswers& span) {
          write_row(widths, span_label(span, label), span.counts, {}, row,
                    rows);
        });
        text = std::move(rows.text);
      },
      out);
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
          for_each_span(
              reader->bins, span_minutes, [&](const SpanAnswers& span) {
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
