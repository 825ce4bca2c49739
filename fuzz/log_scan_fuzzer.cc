// SPDX-License-Identifier: MIT
// Fuzzes the log scanner on in-memory text, and holds it against a plain
// reference: the lines split the slow way, cleaned, and searched with the
// regular expressions the hand-written matchers stand for.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "log_patterns.h"
#include "processing.h"
#include "text.h"
#include "unicode_regex.h"

namespace {

std::vector<core::LogEntry> reference_scan(std::string_view text,
                                           bool dreambox_mode) {
  static core::UnicodeRegex current(
      R"(\([0-9A-Fa-f]+@[0-9A-Fa-f]+/[0-9A-Fa-f]+/([0-9A-Fa-f]{4})/)",
      "current layout");
  static core::UnicodeRegex old(
      R"(\([0-9A-Fa-f]+&[0-9A-Fa-f]+/([0-9A-Fa-f]{4})/)", "old layout");
  static core::UnicodeRegex reader(core::kReaderPattern,
                                   core::kReaderPatternName);
  std::vector<core::LogEntry> entries;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    std::string line;
    core::append_valid_utf8(text.substr(start, end - start), line);
    start = end + 1;
    const std::optional<std::string_view> sid =
        (dreambox_mode ? old : current).first_group(line);
    if (!sid) continue;
    std::string hex(*sid);
    for (char& c : hex) c = static_cast<char>(std::toupper(c));
    const std::optional<std::string_view> name = reader.first_group(line);
    entries.push_back(
        {hex, name ? std::string(core::trim(*name)) : std::string("UNKNOWN")});
  }
  return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const bool dreambox_mode : {false, true}) {
    const core::Entries entries = core::parse_log_text(text, dreambox_mode);
    const std::vector<core::LogEntry> expected =
        reference_scan(text, dreambox_mode);
    if (entries.size() != expected.size()) std::abort();
    for (size_t i = 0; i < entries.size(); ++i) {
      if (!(entries[i] == expected[i])) std::abort();
    }
  }
  return 0;
}
