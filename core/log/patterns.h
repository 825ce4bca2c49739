// SPDX-License-Identifier: MIT
// The two patterns a log line is searched for: the SID token and the reader
// name. Exposed apart from the scanner so that tests and the fuzzer can hold
// the hand-written matchers against the regular expressions they stand for.

#ifndef PELMORA_CORE_LOG_PATTERNS_H_
#define PELMORA_CORE_LOG_PATTERNS_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "base/unicode_regex.h"
#include "log/sid_fast_path.h"

namespace core {

// The leftmost match in "line" of
//   \(([0-9A-Fa-f]+)@([0-9A-Fa-f]+)/[0-9A-Fa-f]+/([0-9A-Fa-f]{4})/
// or, with "dreambox_mode", of the old layout's
//   \(([0-9A-Fa-f]+)&([0-9A-Fa-f]+)/([0-9A-Fa-f]{4})/
// as the SID's value, the digits of the CAID and the PROVID, views into
// "line", and where the match ends. Linear in the length of "line". "from" may
// tell where the first marker character ("@" or "&") is, or a place before it.
std::optional<SidToken> find_sid_at_any_marker(std::string_view line,
                                               bool dreambox_mode, size_t from);
inline std::optional<SidToken> find_sid(std::string_view line,
                                        bool dreambox_mode, size_t from = 0) {
  if (auto token = find_usual_sid(line, dreambox_mode, from)) return token;
  return find_sid_at_any_marker(line, dreambox_mode, from);
}

// The value of the hex digits "digits" when it is at most "max_value".
// The card server writes CAIDs with four digits and PROVIDs with six, so
// those widths are unrolled.
template <size_t kUsualWidth>
inline std::optional<uint32_t> hex_value(std::string_view digits,
                                         uint32_t max_value) {
  uint32_t value = 0;
  if (digits.size() == kUsualWidth) {
    for (size_t i = 0; i < kUsualWidth; ++i) {
      value = value << 4 | hex_digit_value(digits[i]);
    }
    return value;  // the width fits "max_value"
  }
  // Leading zeros beyond eight digits would overflow the sum below.
  while (digits.size() > 8 && digits.front() == '0') digits.remove_prefix(1);
  if (digits.size() > 8) return std::nullopt;
  for (const char c : digits) value = value << 4 | hex_digit_value(c);
  if (value > max_value) return std::nullopt;
  return value;
}

// The CAID of "token" as an entry keeps it: 0 when it does not fit 16 bits.
inline uint16_t caid_of(const SidToken& token) {
  return static_cast<uint16_t>(hex_value<4>(token.caid, 0xFFFF).value_or(0));
}

// The first "by" in "line" at or after "from", or npos.
size_t find_by(std::string_view line, size_t from = 0);

// ReaderMatcher::match without the regular expression engine, linear in the
// length of "line" (valid UTF-8 without line ends). "first_by" is
// find_by(line), which the line pass already knows. It is undecided only
// when a "by" follows a character outside ASCII: whether that makes a word
// boundary takes Unicode's letter tables, which the engine has.
struct QuickReaderMatch {
  bool decided;
  std::optional<std::string_view> name;  // as ReaderMatcher::match, if decided
};
QuickReaderMatch match_reader_quickly(std::string_view line, size_t first_by);

// The reader pattern, and its name in the engine's failure texts.
inline constexpr char kReaderPattern[] =
    R"(\bby\p{White_Space}+(.+?)\p{White_Space}*\()";
inline constexpr char kReaderPatternName[] = "reader pattern";

// Which reader a line names: the untrimmed name captured by the leftmost
// match of kReaderPattern in "line" (valid UTF-8 without line ends). The
// quick matcher answers for nearly every line; the regular expression, built
// when the first line needs it, for the rest. Throws Failure("reader
// pattern: <reason>") on an engine error.
class ReaderMatcher {
 public:
  ReaderMatcher();
  ~ReaderMatcher();
  // "first_by" is find_by(line).
  std::optional<std::string_view> match(std::string_view line,
                                        size_t first_by) {
    const QuickReaderMatch quick = match_reader_quickly(line, first_by);
    return quick.decided ? quick.name : match_unicode(line);
  }

 private:
  std::optional<std::string_view> match_unicode(std::string_view line);

  std::unique_ptr<UnicodeRegex> unicode_pattern_;
};

}  // namespace core

#endif  // PELMORA_CORE_LOG_PATTERNS_H_
