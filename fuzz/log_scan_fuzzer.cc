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

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "log_patterns.h"
#include "processing.h"
#include "text.h"

namespace {

class Regex {
 public:
  explicit Regex(const char* pattern) {
    int error;
    PCRE2_SIZE offset;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern),
                          PCRE2_ZERO_TERMINATED, PCRE2_UTF | PCRE2_UCP, &error,
                          &offset, nullptr);
    if (code_ == nullptr) std::abort();
    data_ = pcre2_match_data_create_from_pattern(code_, nullptr);
  }
  // The first group of the leftmost match in "subject".
  bool search(std::string_view subject, std::string_view& group) {
    const int rc =
        pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(subject.data()),
                    subject.size(), 0, 0, data_, nullptr);
    if (rc == PCRE2_ERROR_NOMATCH) return false;
    if (rc < 0) std::abort();
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data_);
    group = subject.substr(ovector[2], ovector[3] - ovector[2]);
    return true;
  }

 private:
  pcre2_code* code_;
  pcre2_match_data* data_;
};

std::vector<core::LogEntry> reference_scan(std::string_view text,
                                           bool dreambox_mode) {
  static Regex current(
      R"(\([0-9A-Fa-f]+@[0-9A-Fa-f]+/[0-9A-Fa-f]+/([0-9A-Fa-f]{4})/)");
  static Regex old(R"(\([0-9A-Fa-f]+&[0-9A-Fa-f]+/([0-9A-Fa-f]{4})/)");
  static Regex reader(R"(\bby\s+(.+?)\s*\()");
  std::vector<core::LogEntry> entries;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    std::string line;
    core::append_valid_utf8(text.substr(start, end - start), line);
    start = end + 1;
    std::string_view sid, name;
    if (!(dreambox_mode ? old : current).search(line, sid)) continue;
    std::string hex(sid);
    for (char& c : hex) c = static_cast<char>(std::toupper(c));
    entries.push_back({hex, reader.search(line, name)
                                ? std::string(core::trim(name))
                                : std::string("UNKNOWN")});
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
