// SPDX-License-Identifier: MIT
// The two patterns a log line is searched for: the SID token and the reader
// name. Exposed apart from the scanner so that tests and the fuzzer can hold
// the hand-written matchers against the regular expressions they stand for.

#ifndef PELMORA_CORE_LOG_PATTERNS_H_
#define PELMORA_CORE_LOG_PATTERNS_H_

#include <cstdint>
#include <optional>
#include <string_view>

struct pcre2_real_code_8;
struct pcre2_real_match_data_8;

namespace core {

// The leftmost match in "line" of
//   \(([0-9A-Fa-f]+)@([0-9A-Fa-f]+)/[0-9A-Fa-f]+/([0-9A-Fa-f]{4})/
// or, with "dreambox_mode", of the old layout's
//   \(([0-9A-Fa-f]+)&([0-9A-Fa-f]+)/([0-9A-Fa-f]{4})/
// as the SID's value and the digits of the CAID and the PROVID, views into
// "line". Linear in the length of "line". "from" may tell where the first
// marker character ("@" or "&") is, or a place before it.
struct SidToken {
  uint16_t sid;
  std::string_view caid;
  std::string_view provid;
};
std::optional<SidToken> find_sid(std::string_view line, bool dreambox_mode,
                                 size_t from = 0);

// The pattern "\bby\s+(.+?)\s*\(" with Unicode white space and word
// boundaries (PCRE2 with UTF and UCP), for the lines match_reader_quickly
// leaves undecided.
class ReaderPattern {
 public:
  ReaderPattern();
  ~ReaderPattern();
  ReaderPattern(const ReaderPattern&) = delete;
  ReaderPattern& operator=(const ReaderPattern&) = delete;

  // The untrimmed name captured by the leftmost match in "line", which must
  // be valid UTF-8 without line ends. Throws Failure on an engine error.
  std::optional<std::string_view> match(std::string_view line);

 private:
  pcre2_real_code_8* code_;
  pcre2_real_match_data_8* match_data_;
};

// ReaderPattern::match without the regular expression engine, linear in the
// length of "line" (valid UTF-8 without line ends). It is undecided only when
// a "by" follows a character outside ASCII: whether that makes a word
// boundary takes Unicode's letter tables, which the engine has.
struct QuickReaderMatch {
  bool decided;
  std::optional<std::string_view> name;  // as ReaderPattern::match, if decided
};
QuickReaderMatch match_reader_quickly(std::string_view line);

}  // namespace core

#endif  // PELMORA_CORE_LOG_PATTERNS_H_
