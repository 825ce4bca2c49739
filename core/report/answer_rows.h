// SPDX-License-Identifier: MIT
// The rows of counts that the answers' tables (--stats, --timeline) are
// made of, and their counts as JSON members.

#ifndef PELMORA_CORE_REPORT_ANSWER_ROWS_H_
#define PELMORA_CORE_REPORT_ANSWER_ROWS_H_

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "processing.h"

namespace core {

inline constexpr char kNoReaderLabel[] = "no reader";

// A label longer than this pushes only its own row's counts to the right.
inline constexpr size_t kMaxFirstColumns = 40;

// One row of a table: the first column and the counts.
inline constexpr size_t kCounts = 9;
using Counts = std::array<std::string, kCounts>;
inline const Counts kCountsHeader{"ANSWERS",   "FOUND",   "CACHE",
                                  "NOT FOUND", "TIMEOUT", "REJECTED",
                                  "OTHER",     "AVG MS",  "MAX MS"};

Counts counts_of(const AnswerCounts& c);

// The characters of "text", which the terminal shows one column each.
size_t columns_of(std::string_view text);

// The widths of a table's columns: the first up to kMaxFirstColumns, each
// count's as its widest.
struct Widths {
  size_t first;
  std::array<size_t, kCounts> counts{};

  void measure(size_t first_columns, const Counts& row);
};

// Writes a row, "last" after its counts when it is not empty; "line" is
// room reused from row to row.
void write_row(const Widths& widths, std::string_view first,
               const Counts& counts, std::string_view last, std::string& line,
               OutputSink& out);

// A text as a JSON string, escaped as the JSON library escapes it.
std::string json_string(std::string_view text);

// The counts' members, each after a comma.
void append_counts_json(const AnswerCounts& c, std::string& json);

// "first 2024-03-02 20:15:07, last 2024-03-02 22:01:40", a reader's first
// and last answer, or "" for a reader none of whose answers had a time.
std::string first_and_last(const ReaderAnswers& reader);

// The "first" and "last" members, each after a comma, null without a time.
void append_first_and_last_json(const ReaderAnswers& reader, std::string& json);

}  // namespace core

#endif  // PELMORA_CORE_REPORT_ANSWER_ROWS_H_
