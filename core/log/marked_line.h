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

// Reads "line", which the line pass marked as "marked". look(line, token,
// first_by) reads of it what the scanner wants, keeping nothing yet; token
// is its SID group and first_by its first "by". Its reading's reached()
// says how far into the line it looked (npos for all of it); it is asked
// only of a line with a byte outside ASCII.
// When the rule above asks, look reads the cleaned line again, its text in
// "cleaned". Then keep(line, token, reading) keeps the last reading, and
// what it returns is returned.
template <typename Look, typename Keep>
auto read_marked_line(std::string_view line, const MarkedLine& marked,
                      bool dreambox_mode, std::string& cleaned, Look look,
                      Keep keep) {
  std::optional<SidToken> token =
      find_sid(line, dreambox_mode, marked.first_marker);
  auto reading = look(line, token, marked.first_by);
  if (marked.first_non_ascii != std::string_view::npos &&
      reading.reached() > marked.first_non_ascii &&
      !is_valid_utf8(line.substr(marked.first_non_ascii))) {
    cleaned.clear();
    append_valid_utf8(line, cleaned);
    line = cleaned;
    token = find_sid(line, dreambox_mode);
    reading = look(line, token, find_by(line));
  }
  return keep(line, token, reading);
}

}  // namespace core

#endif  // PELMORA_CORE_LOG_MARKED_LINE_H_
