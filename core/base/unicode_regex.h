// SPDX-License-Identifier: MIT
// One PCRE2 regular expression with Unicode white space, letters and word
// boundaries (UTF and UCP, JIT-compiled where the library can), shared by
// the log scanner, its tests and the fuzzer's reference.

#ifndef PELMORA_CORE_BASE_UNICODE_REGEX_H_
#define PELMORA_CORE_BASE_UNICODE_REGEX_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct pcre2_real_code_8;
struct pcre2_real_match_data_8;

namespace core {

class UnicodeRegex {
 public:
  // Throws Failure("<name>: <reason>") when "pattern" does not compile.
  UnicodeRegex(const char* pattern, std::string name);
  ~UnicodeRegex();
  UnicodeRegex(const UnicodeRegex&) = delete;
  UnicodeRegex& operator=(const UnicodeRegex&) = delete;

  // The first group of the leftmost match in "subject", which must be valid
  // UTF-8 (it is not checked again), or nothing. Throws
  // Failure("<name>: <reason>") on an engine error.
  std::optional<std::string_view> first_group(std::string_view subject);

  // Every group of the leftmost match in "subject" (valid UTF-8), in order,
  // or nothing. Throws like first_group.
  std::optional<std::vector<std::string_view>> groups(std::string_view subject);

  // Whether the pattern matches somewhere in "subject" (valid UTF-8).
  bool matches(std::string_view subject);

 private:
  [[noreturn]] void fail(int code) const;
  int match(std::string_view subject);

  std::string name_;
  pcre2_real_code_8* code_;
  pcre2_real_match_data_8* match_data_;
};

}  // namespace core

#endif  // PELMORA_CORE_BASE_UNICODE_REGEX_H_
