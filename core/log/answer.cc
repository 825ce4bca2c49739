// SPDX-License-Identifier: MIT
// read_answer: the status, time and readers of an answer line.

#include "log/answer.h"

#include <algorithm>

#include "base/text.h"

namespace core {

namespace {

AnswerStatus status_of(std::string_view text) {
  if (text == "found") return AnswerStatus::kFound;
  if (text == "cache1" || text == "cache2" || text == "cache3") {
    return AnswerStatus::kCache;
  }
  if (text == "not found") return AnswerStatus::kNotFound;
  if (text == "timeout") return AnswerStatus::kTimeout;
  if (text.starts_with("rejected")) return AnswerStatus::kRejected;
  return AnswerStatus::kOther;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The length of "(N ms)" at the start of "s", or 0.
size_t time_length(std::string_view s, uint32_t& ms) {
  if (s.empty() || s[0] != '(') return 0;
  size_t i = 1;
  uint64_t value = 0;
  for (; i < s.size() && is_digit(s[i]); ++i) {
    // Past UINT32_MAX the value only needs to stay past it.
    if (value <= UINT32_MAX) value = value * 10 + (s[i] - '0');
  }
  if (i == 1 || s.size() - i < 4 || s[i] != ' ' || s[i + 1] != 'm' ||
      s[i + 2] != 's' || s[i + 3] != ')') {
    return 0;
  }
  ms = static_cast<uint32_t>(std::min<uint64_t>(value, UINT32_MAX));
  return i + 4;
}

// The length of the character at the start of "s" (not empty), however
// invalid: the scan may read a line before it is cleaned.
size_t character_length(std::string_view s) {
  if (static_cast<unsigned char>(s[0]) < 0x80) return 1;
  return std::max<size_t>(1, utf8_sequence_length(s));
}

// Whether the character at the start of "s" (not empty) may be white
// space: any but ASCII's letters, digits and signs, which are nearly all.
bool may_be_space(char c) {
  return c <= ' ' || static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace

std::optional<Answer> read_answer(std::string_view rest) {
  const size_t close = rest.find("):");
  if (close == std::string_view::npos) return std::nullopt;
  size_t i = close + 2;
  for (size_t length; (length = space_length(rest.substr(i))) > 0;) i += length;
  const size_t status_start = i;
  // The status runs up to the first white space that "(N ms)" follows.
  Answer answer{};
  size_t status_end = 0;
  // Nearly always that is the first "(" of the status, after plain spaces;
  // a "(" after anything else leaves the question to the loop below.
  const size_t paren = rest.find('(', status_start);
  if (paren != std::string_view::npos && paren > status_start &&
      rest[paren - 1] == ' ') {
    size_t end = paren - 1;
    while (end > status_start && rest[end - 1] == ' ') --end;
    const auto before = static_cast<unsigned char>(rest[end - 1]);
    if (before > ' ' && before < 0x80) {
      if (const size_t length = time_length(rest.substr(paren), answer.ms)) {
        status_end = end;
        i = paren + length;
      }
    }
  }
  while (status_end == 0 && i < rest.size()) {
    if (!may_be_space(rest[i])) {
      ++i;
      continue;
    }
    const size_t space = space_length(rest.substr(i));
    if (space == 0) {
      i += character_length(rest.substr(i));
      continue;
    }
    const size_t space_start = i;
    i += space;
    for (size_t more; (more = space_length(rest.substr(i))) > 0;) i += more;
    if (space_start > status_start) {
      if (const size_t length = time_length(rest.substr(i), answer.ms)) {
        status_end = space_start;
        i += length;
        break;
      }
    }
  }
  if (status_end == 0) return std::nullopt;
  answer.status =
      status_of(rest.substr(status_start, status_end - status_start));
  answer.end = std::min(rest.size(), i + 4);  // what " by " is looked for in
  if (rest.substr(i, 4) == " by ") {
    const size_t label_start = i + 4;
    size_t end = label_start;
    while (end < rest.size() && rest[end] != '(') {
      if (!may_be_space(rest[end])) {
        ++end;
      } else if (space_length(rest.substr(end)) == 0) {
        end += character_length(rest.substr(end));
      } else {
        break;
      }
    }
    answer.readers = rest.substr(label_start, end - label_start);
    answer.end = end;
  }
  return answer;
}

}  // namespace core
