// SPDX-License-Identifier: MIT
// One PCRE2 regular expression with Unicode semantics.

#include "base/unicode_regex.h"

// Compiles one pattern and runs it over byte strings, returning captures as views into the
// subject, whose bytes must outlive them. Every search goes through match, which overwrites the
// object's single match block, so one object must not search on two threads at once. The width
// must be defined before pcre2.h, which picks its function names by it.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "processing.h"

namespace core {

UnicodeRegex::UnicodeRegex(const char* pattern, std::string name)
    : name_(std::move(name)) {
  int error;
  PCRE2_SIZE offset;
  code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern),
                        PCRE2_ZERO_TERMINATED, PCRE2_UTF | PCRE2_UCP, &error,
                        &offset, nullptr);
  // Throwing here skips the destructor, but nothing has been allocated yet that it would free.
  if (code_ == nullptr) fail(error);
  pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);  // falls back if unavailable
  match_data_ = pcre2_match_data_create_from_pattern(code_, nullptr);
}

UnicodeRegex::~UnicodeRegex() {
  pcre2_match_data_free(match_data_);
  pcre2_code_free(code_);
}

void UnicodeRegex::fail(int code) const {
  PCRE2_UCHAR text[256];
  pcre2_get_error_message(code, text, sizeof text);
  throw Failure(name_ + ": " + reinterpret_cast<const char*>(text));
}

int UnicodeRegex::match(std::string_view subject) {
  const int rc =
      pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(subject.data()),
                  subject.size(), 0, PCRE2_NO_UTF_CHECK, match_data_, nullptr);
  if (rc < 0 && rc != PCRE2_ERROR_NOMATCH) fail(rc);
  return rc;
}

std::optional<std::string_view> UnicodeRegex::first_group(
    std::string_view subject) {
  const auto all = groups(subject);
  // A pattern without groups also gives nothing, even when it matches.
  if (!all || all->empty()) return std::nullopt;
  return all->front();
}

std::optional<std::vector<std::string_view>> UnicodeRegex::groups(
    std::string_view subject) {
  // On a match the count is one more than the highest group that was set.
  const int count = match(subject);
  if (count < 0) return std::nullopt;
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match_data_);
  std::vector<std::string_view> all;
  // Pair 0 is the whole match, so groups start at 1.
  for (int i = 1; i < count; ++i) {
    all.push_back(
        subject.substr(ovector[2 * i], ovector[2 * i + 1] - ovector[2 * i]));
  }
  return all;
}

bool UnicodeRegex::matches(std::string_view subject) {
  return match(subject) >= 0;
}

}  // namespace core
