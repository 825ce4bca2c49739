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

// The count columns of a table, after its first.
inline constexpr size_t kCounts = 9;
inline constexpr std::array<std::string_view, kCounts> kCountsHeader{
    "ANSWERS",  "FOUND", "CACHE",  "NOT FOUND", "TIMEOUT",
    "REJECTED", "OTHER", "AVG MS", "MAX MS"};

// The characters of "text", which the terminal shows one column each.
size_t columns_of(std::string_view text);

// The widths of a table's columns: the first up to kMaxFirstColumns, each
// count's as its widest. A table of a timeline can have hundreds of
// thousands of rows, so a row's counts are measured and written without a
// string made of any.
struct Widths {
  size_t first;
  std::array<size_t, kCounts> counts{};

  // The header's row, of kCountsHeader.
  void measure_header(size_t first_columns);
  void measure(size_t first_columns, const AnswerCounts& row);
  // Takes the widths "other" measured too.
  void widen(const Widths& other);

 private:
  void measure_first(size_t first_columns);
};

// Writes the header's row, "last" after kCountsHeader; "line" is room
// reused from row to row.
void write_header_row(const Widths& widths, std::string_view first,
                      std::string_view last, std::string& line,
                      OutputSink& out);
// Writes a row of counts, "last" after them when it is not empty.
void write_row(const Widths& widths, std::string_view first,
               const AnswerCounts& counts, std::string_view last,
               std::string& line, OutputSink& out);

// Appends format_log_time(time, with_seconds) to "text".
void append_log_time(const LogTime& time, bool with_seconds, std::string& text);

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
