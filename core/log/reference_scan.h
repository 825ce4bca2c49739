// SPDX-License-Identifier: MIT
// The executable definition of what the log scanner returns: the text split
// into lines the slow way, each line cleaned of invalid UTF-8 and searched
// with the regular expressions the scanner's matchers stand for, the reader
// trimmed of white space, the CA entries read from the same SID group. It
// shares nothing with the fast path it checks but the regular expression
// engine: its cleaning, trimming and numbers are its own and plain. Slow;
// the tests and the fuzzer hold the scanner against it.

#ifndef PELMORA_CORE_LOG_REFERENCE_SCAN_H_
#define PELMORA_CORE_LOG_REFERENCE_SCAN_H_

#include <string>
#include <string_view>
#include <vector>

#include "processing.h"

namespace core {

struct ReferenceScan {
  std::vector<LogEntry> entries;
  CaEntries ca_entries;

  bool operator==(const ReferenceScan&) const = default;
};

ReferenceScan reference_scan(std::string_view text, bool dreambox_mode);

// What the scanner returned, in the same form.
ReferenceScan reference_form(const LogScan& scan);

// The lines of "text" (LF, CR LF and a lone CR each end one; the text after
// the last line end is a line too, empty or not), each without its
// ill-formed UTF-8 bytes, dropped one at a time by the table of
// well-formed byte sequences in the Unicode standard.
std::vector<std::string> reference_lines(std::string_view text);

}  // namespace core

#endif  // PELMORA_CORE_LOG_REFERENCE_SCAN_H_
