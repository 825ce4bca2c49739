// SPDX-License-Identifier: MIT
// What both log scanners (the report's and the answers') do first with each
// line the line pass marked: find its SID group from its first marker, and
// decide whether its UTF-8 must be checked.
//
// The rule and its proof: a line is read as UTF-8 with its invalid bytes
// dropped. Dropping them changes nothing before the line's first byte
// outside ASCII, which the line pass notes: a reading that looked at no
// byte from there on is the cleaned line's reading too, and the line needs
// no check. Only a line whose reading reached that byte and which is not
// valid UTF-8 from it is cleaned and read again from its start, since
// dropping bytes can move its marker and make or break a " by ". Tests:
// AnswerScan.ReadsTheCleanedLineAndLeavesOutOfRangeCaUnserved,
// ReferenceScan.*, the fuzzer's log target.

#ifndef PELMORA_CORE_LOG_MARKED_LINE_H_
#define PELMORA_CORE_LOG_MARKED_LINE_H_

#include <optional>
#include <string>
#include <string_view>

#include "base/text.h"
#include "log/line_pass.h"
#include "log/patterns.h"

namespace core {

// Whether a reading of "line", which the line pass marked as "marked", that
// looked "reached" bytes into it (npos for all of it) must be made again on
// the line without its invalid bytes: the rule above.
inline bool must_read_cleaned(std::string_view line, const MarkedLine& marked,
                              size_t reached) {
  return marked.first_non_ascii != std::string_view::npos &&
         reached > marked.first_non_ascii &&
         !is_valid_utf8(line.substr(marked.first_non_ascii));
}

// Reads "line", which the line pass marked as "marked". look(line, token,
// first_by) reads of it what the scanner wants, keeping nothing yet; token
// is its SID group and first_by its first "by". Its reading's reached()
// says how far into the line it looked (npos for all of it); it is asked
// only of a line with a byte outside ASCII.
// When must_read_cleaned says so, look reads the cleaned line again, its
// text in "cleaned". Then keep(line, token, reading) keeps the last
// reading, and what it returns is returned.
template <typename Look, typename Keep>
auto read_marked_line(std::string_view line, const MarkedLine& marked,
                      bool dreambox_mode, std::string& cleaned, Look look,
                      Keep keep) {
  std::optional<SidToken> token =
      find_sid(line, dreambox_mode, marked.first_marker);
  auto reading = look(line, token, marked.first_by);
  if (must_read_cleaned(line, marked, reading.reached())) {
    cleaned.clear();
    append_valid_utf8(line, cleaned);
    line = cleaned;
    token = find_sid(line, dreambox_mode);
    reading = look(line, token, find_by(line));
  }
  return keep(line, token, reading);
}

// Calls scan(line, marked) with each of the "count" marked lines at
// "lines" of "piece", in order.
template <typename Scan>
void for_each_marked_line(std::string_view piece, const MarkedLine* lines,
                          size_t count, Scan scan) {
  for (size_t i = 0; i < count; ++i) {
    // The line pass gave lines inside the piece: no check of substr's.
    scan(std::string_view(piece.data() + lines[i].start, lines[i].length),
         lines[i]);
  }
}

}  // namespace core

#endif  // PELMORA_CORE_LOG_MARKED_LINE_H_
