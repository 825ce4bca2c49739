// SPDX-License-Identifier: MIT
// Fuzzes the log scanner on in-memory text with every line pass, and holds
// it against a plain reference: the lines split the slow way, cleaned, and
// searched with the regular expressions the hand-written matchers stand for,
// the CA entries of each SID read from the same groups.

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "base/unicode_regex.h"
#include "log/entries.h"
#include "log/line_pass.h"
#include "log/patterns.h"
#include "log/scan.h"
#include "processing.h"

namespace {

struct ReferenceScan {
  std::vector<core::LogEntry> entries;
  core::CaEntries ca_entries;
};

// The value of hex "digits" when it is at most "max", the slow way.
std::optional<uint32_t> reference_value(std::string_view digits, uint32_t max) {
  const size_t first = digits.find_first_not_of('0');
  if (first == std::string_view::npos) return 0;
  if (digits.size() - first > 8) return std::nullopt;
  const uint32_t value = static_cast<uint32_t>(
      std::stoul(std::string(digits.substr(first)), nullptr, 16));
  if (value > max) return std::nullopt;
  return value;
}

ReferenceScan reference_scan(std::string_view text, bool dreambox_mode) {
  static core::UnicodeRegex current(
      R"(\(([0-9A-Fa-f]+)@([0-9A-Fa-f]+)/[0-9A-Fa-f]+/([0-9A-Fa-f]{4})/)",
      "current layout");
  static core::UnicodeRegex old(
      R"(\(([0-9A-Fa-f]+)&([0-9A-Fa-f]+)/([0-9A-Fa-f]{4})/)", "old layout");
  static core::UnicodeRegex reader(core::kReaderPattern,
                                   core::kReaderPatternName);
  ReferenceScan scan;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    std::string line;
    core::append_valid_utf8(text.substr(start, end - start), line);
    start = end + 1;
    const auto groups = (dreambox_mode ? old : current).groups(line);
    if (!groups) continue;
    std::string hex((*groups)[2]);
    for (char& c : hex) c = static_cast<char>(std::toupper(c));
    const std::optional<std::string_view> name = reader.first_group(line);
    scan.entries.push_back(
        {hex, name ? std::string(core::trim(*name)) : std::string("UNKNOWN")});
    const auto caid = reference_value((*groups)[0], 0xFFFF);
    const auto provid = reference_value((*groups)[1], 0xFFFFFF);
    if (!caid || !provid) continue;
    const core::CaEntry entry{static_cast<uint16_t>(*caid), *provid};
    auto& seen =
        scan.ca_entries[static_cast<uint16_t>(std::stoul(hex, nullptr, 16))];
    if (std::find(seen.begin(), seen.end(), entry) == seen.end()) {
      seen.push_back(entry);
    }
  }
  return scan;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const bool dreambox_mode : {false, true}) {
    const ReferenceScan expected = reference_scan(text, dreambox_mode);
    // Every line pass this machine has, the plain one included.
    for (const core::LinePassVariant& variant : core::line_pass_variants()) {
      const core::LogScan scan = core::scan_log_text_with(
          text, dreambox_mode, /*with_ca_entries=*/true, variant.pass);
      if (scan.entries.size() != expected.entries.size()) std::abort();
      for (size_t i = 0; i < scan.entries.size(); ++i) {
        if (!(core::entry_at(scan.entries, i) == expected.entries[i]))
          std::abort();
      }
      if (scan.ca_entries != expected.ca_entries) std::abort();
    }
  }
  return 0;
}
