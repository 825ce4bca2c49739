// SPDX-License-Identifier: MIT
// reference_scan: the scanner's definition, written as plainly as it reads.

#include "log/reference_scan.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include "base/unicode_regex.h"
#include "log/entries.h"
#include "log/patterns.h"

namespace core {

namespace {

// The length of the well-formed UTF-8 sequence at "i" in "s", or 0, by the
// table of well-formed byte sequences in the Unicode standard.
size_t well_formed_length(std::string_view s, size_t i) {
  // Past the end it gives 0x100, which lies in no range below, so a sequence cut short fails
  // without a length check of its own.
  const auto byte = [&](size_t k) {
    return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0x100;
  };
  const auto in = [](unsigned b, unsigned low, unsigned high) {
    return b >= low && b <= high;
  };
  const unsigned b0 = byte(0);
  if (b0 <= 0x7F) return 1;
  if (in(b0, 0xC2, 0xDF)) return in(byte(1), 0x80, 0xBF) ? 2 : 0;
  if (in(b0, 0xE0, 0xEF)) {
    // The second byte's range narrows after two leads: E0 needs A0 or more, which rules out
    // overlong forms, and ED at most 9F, which rules out surrogates. So ED A0 80 gives 0.
    const unsigned low = b0 == 0xE0 ? 0xA0 : 0x80;
    const unsigned high = b0 == 0xED ? 0x9F : 0xBF;
    return in(byte(1), low, high) && in(byte(2), 0x80, 0xBF) ? 3 : 0;
  }
  if (in(b0, 0xF0, 0xF4)) {
    // F0 from 90 rules out overlong forms, F4 up to 8F anything above U+10FFFF.
    const unsigned low = b0 == 0xF0 ? 0x90 : 0x80;
    const unsigned high = b0 == 0xF4 ? 0x8F : 0xBF;
    return in(byte(1), low, high) && in(byte(2), 0x80, 0xBF) &&
                   in(byte(3), 0x80, 0xBF)
               ? 4
               : 0;
  }
  return 0;
}

// "s" without its ill-formed bytes, one at a time.
std::string cleaned(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    const size_t length = well_formed_length(s, i);
    if (length == 0) {
      // Only this byte goes, so the next is judged afresh: E2 82 41 loses E2, then 82, and keeps
      // "A".
      ++i;
    } else {
      out.append(s, i, length);
      i += length;
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> reference_lines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // "<=" lets a text that ends in a line end, or is empty, give a last empty line. CR LF is cut at
  // both bytes, which puts an empty line between; no layout matches that one.
  while (start <= text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(cleaned(text.substr(start, end - start)));
    start = end + 1;
  }
  return lines;
}

namespace {

// Unicode's White_Space code points in UTF-8.
constexpr std::string_view kWhiteSpace[] = {
    "\t",     "\n",     "\v",     "\f",     "\r",     " ",      "\u0085",
    "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004",
    "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u2028",
    "\u2029", "\u202F", "\u205F", "\u3000"};

std::string trimmed(std::string_view s) {
  // Passes repeat until one removes nothing, because a space taken off may bare one that stands
  // earlier in the table: in " \tx" the tab goes in the second pass. Text of white space alone
  // ends empty.
  for (bool changed = true; changed;) {
    changed = false;
    for (const std::string_view space : kWhiteSpace) {
      if (s.starts_with(space)) {
        s.remove_prefix(space.size());
        changed = true;
      }
      if (s.ends_with(space)) {
        s.remove_suffix(space.size());
        changed = true;
      }
    }
  }
  return std::string(s);
}

// The value of the hex "digits" when it is at most "max".
std::optional<uint32_t> value_at_most(std::string_view digits, uint32_t max) {
  uint64_t value = 0;
  for (const char c : digits) {
    value = value * 16 + std::stoul(std::string(1, c), nullptr, 16);
    if (value > max) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

}  // namespace

ReferenceScan reference_scan(std::string_view text, bool dreambox_mode) {
  static UnicodeRegex current(
      R"(\(([0-9A-Fa-f]+)@([0-9A-Fa-f]+)/[0-9A-Fa-f]+/([0-9A-Fa-f]{4})/)",
      "current layout");
  static UnicodeRegex old(
      R"(\(([0-9A-Fa-f]+)&([0-9A-Fa-f]+)/([0-9A-Fa-f]{4})/)", "old layout");
  static UnicodeRegex reader(kReaderPattern, kReaderPatternName);
  ReferenceScan scan;
  for (const std::string& line : reference_lines(text)) {
    const auto groups = (dreambox_mode ? old : current).groups(line);
    if (!groups) continue;
    // Upper case makes "abcd" and "ABCD" the same SID text in the entries.
    std::string hex((*groups)[2]);
    for (char& c : hex) c = static_cast<char>(std::toupper(c));
    // The reader is searched for in the whole line, not only after the SID group.
    const std::optional<std::string_view> name = reader.first_group(line);
    const auto caid = value_at_most((*groups)[0], 0xFFFF);
    // "UNKNOWN" stands only for a line without a match; a name of white space alone would give an
    // empty reader. A CAID above 0xFFFF is stored as 0.
    scan.entries.push_back({hex, name ? trimmed(*name) : "UNKNOWN",
                            static_cast<uint16_t>(caid.value_or(0))});
    const auto provid = value_at_most((*groups)[1], 0xFFFFFF);
    // Placed after the entry is added, so numbers out of range cost a line its CA entry but not
    // its log entry.
    if (!caid || !provid) continue;
    const CaEntry entry{static_cast<uint16_t>(*caid), *provid};
    std::vector<CaEntry>& seen =
        scan.ca_entries[static_cast<uint16_t>(std::stoul(hex, nullptr, 16))];
    // Each SID keeps its CA entries once, in the order the log first shows them.
    if (std::find(seen.begin(), seen.end(), entry) == seen.end()) {
      seen.push_back(entry);
    }
  }
  return scan;
}

// The CA entries are copied as they are; only the log entries need unpacking, one by one through
// entry_at, before the two results can be compared with ==.
ReferenceScan reference_form(const LogScan& scan) {
  ReferenceScan form{{}, scan.ca_entries};
  for (size_t i = 0; i < scan.entries.size(); ++i) {
    form.entries.push_back(entry_at(scan.entries, i));
  }
  return form;
}

}  // namespace core
