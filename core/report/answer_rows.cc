// SPDX-License-Identifier: MIT
// The answers' tables' rows and their counts as JSON.

#include "report/answer_rows.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/text.h"
#include "processing.h"

namespace core {

Counts counts_of(const AnswerCounts& c) {
  const std::optional<uint64_t> average = c.found_ms_average();
  return {std::to_string(c.answers),
          std::to_string(c.found),
          std::to_string(c.cache),
          std::to_string(c.not_found),
          std::to_string(c.timeout),
          std::to_string(c.rejected),
          std::to_string(c.other),
          average ? std::to_string(*average) : std::string("-"),
          c.found ? std::to_string(c.found_ms_max) : std::string("-")};
}

size_t columns_of(std::string_view text) {
  return std::count_if(text.begin(), text.end(),
                       [](char c) { return !is_continuation(c); });
}

void Widths::measure(size_t first_columns, const Counts& row) {
  first = std::clamp(first_columns, first, std::max(first, kMaxFirstColumns));
  for (size_t i = 0; i < kCounts; ++i) {
    counts[i] = std::max(counts[i], row[i].size());
  }
}

void write_row(const Widths& widths, std::string_view first,
               const Counts& counts, std::string_view last, std::string& line,
               OutputSink& out) {
  line.assign(first);
  line.append(widths.first - std::min(widths.first, columns_of(first)), ' ');
  for (size_t i = 0; i < kCounts; ++i) {
    line.append(2 + widths.counts[i] - counts[i].size(), ' ');
    line += counts[i];
  }
  if (!last.empty()) line.append("  ").append(last);
  line += '\n';
  out.write(line);
}

// The names are valid UTF-8 already; replacing keeps dump() from throwing.
std::string json_string(std::string_view text) {
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', /*ensure_ascii=*/false,
            nlohmann::json::error_handler_t::replace);
}

void append_counts_json(const AnswerCounts& c, std::string& json) {
  json.append(",\"answers\":").append(std::to_string(c.answers));
  json.append(",\"found\":").append(std::to_string(c.found));
  json.append(",\"cache\":").append(std::to_string(c.cache));
  json.append(",\"not_found\":").append(std::to_string(c.not_found));
  json.append(",\"timeout\":").append(std::to_string(c.timeout));
  json.append(",\"rejected\":").append(std::to_string(c.rejected));
  json.append(",\"other\":").append(std::to_string(c.other));
  json.append(",\"found_ms\":");
  const std::optional<uint64_t> average = c.found_ms_average();
  if (!average) {
    json.append("null");
    return;
  }
  json.append("{\"avg\":").append(std::to_string(*average));
  json.append(",\"max\":").append(std::to_string(c.found_ms_max)).append("}");
}

std::string first_and_last(const ReaderAnswers& reader) {
  if (!reader.first_answer) return {};
  return "first " + format_log_time(*reader.first_answer, true) + ", last " +
         format_log_time(*reader.last_answer, true);
}

void append_first_and_last_json(const ReaderAnswers& reader,
                                std::string& json) {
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
