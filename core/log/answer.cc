// SPDX-License-Identifier: MIT
// read_answer: the status, time and readers of an answer line.

#include "log/answer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/bits.h"
#include "base/text.h"

namespace core {

namespace {

// A status is told by its first eight bytes as one word, looked up in a
// table by a multiplicative hash that gives each status word a slot of its
// own, and compared once: which status an answer has is random from line to
// line, and a chain of compares would make the processor guess.
struct StatusWord {
  uint64_t word;  // the first eight bytes, zero-padded
  size_t length;  // the whole status's, or 0 for "at least eight"
  AnswerStatus status;
};

constexpr uint64_t word_of(std::string_view text) {
  uint64_t word = 0;
  for (size_t i = std::min<size_t>(text.size(), 8); i > 0; --i) {
    word = word << 8 | static_cast<uint8_t>(text[i - 1]);
  }
  return word;
}

constexpr uint64_t kStatusHash = 0x4be03db0dc2574bdu;
constexpr size_t status_slot(uint64_t word) {
  return (word * kStatusHash) >> 61;
}

constexpr std::array<StatusWord, 8> kStatusWords = [] {
  constexpr StatusWord kWords[] = {
      {word_of("found"), 5, AnswerStatus::kFound},
      {word_of("cache1"), 6, AnswerStatus::kCache},
      {word_of("cache2"), 6, AnswerStatus::kCache},
      {word_of("cache3"), 6, AnswerStatus::kCache},
      {word_of("not found"), 9, AnswerStatus::kNotFound},
      {word_of("timeout"), 7, AnswerStatus::kTimeout},
      {word_of("rejected"), 0, AnswerStatus::kRejected}};
  std::array<StatusWord, 8> table{};  // an empty slot's word is 0: no status
  for (const StatusWord& word : kWords) {
    if (table[status_slot(word.word)].word != 0) throw "status slots collide";
    table[status_slot(word.word)] = word;
  }
  return table;
}();

// The status of the "length" bytes at "start" in "rest", which holds eight
// bytes from there: the status and its time are longer.
AnswerStatus status_of(std::string_view rest, size_t start, size_t length) {
  const uint64_t word =
      load_word(rest.data() + start) &
      bits_below(8 * static_cast<unsigned>(std::min<size_t>(length, 8)));
  const StatusWord& candidate = kStatusWords[status_slot(word)];
  // "not found" is the one word past eight bytes; its ninth is "d".
  const char ninth = rest[start + std::min<size_t>(length, 9) - 1];
  const bool matches =
      (word == candidate.word) &
      (candidate.length == 0 ? length >= 8 : length == candidate.length) &
      (candidate.status != AnswerStatus::kNotFound || ninth == 'd');
  return matches ? candidate.status : AnswerStatus::kOther;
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

// Whether the label may end at "c": at "(", at white space, or at a byte
// outside ASCII that may start white space.
bool may_end_label(char c) { return c == '(' || may_be_space(c); }

// The end of the label that starts at "end" in "rest": its first "(", white
// space or the line's end. Eight bytes at a time where eight are left.
size_t label_end(std::string_view rest, size_t end) {
  for (;;) {
    if (rest.size() - end >= 8) {
      const uint64_t word = load_word(rest.data() + end);
      const uint64_t stops = bytes_below(word, '!') | bytes_equal(word, '(') |
                             bytes_outside_ascii(word);
      if (stops == 0) {
        end += 8;
        continue;
      }
      end += lowest_marked_byte(stops);
    } else {
      while (end < rest.size() && !may_end_label(rest[end])) ++end;
    }
    if (end == rest.size() || rest[end] == '(' ||
        space_length(rest.substr(end)) > 0) {
      return end;
    }
    end += character_length(rest.substr(end));
  }
}

}  // namespace

std::optional<Answer> read_answer(std::string_view rest) {
  size_t close = find_byte(rest, 0, ')');
  while (close != std::string_view::npos && close + 1 < rest.size() &&
         rest[close + 1] != ':') {
    close = find_byte(rest, close + 1, ')');
  }
  if (close == std::string_view::npos || close + 1 == rest.size()) {
    return std::nullopt;
  }
  size_t i = close + 2;
  i += spaces_length(rest.substr(i));
  const size_t status_start = i;
  // The status runs up to the first white space that "(N ms)" follows.
  Answer answer{};
  size_t status_end = 0;
  // Nearly always that is the first "(" of the status, after plain spaces;
  // a "(" after anything else leaves the question to the loop below.
  const size_t paren = find_byte(rest, status_start, '(');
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
    const size_t space = spaces_length(rest.substr(i));
    if (space == 0) {
      i += character_length(rest.substr(i));
      continue;
    }
    const size_t space_start = i;
    i += space;
    if (space_start > status_start) {
      if (const size_t length = time_length(rest.substr(i), answer.ms)) {
        status_end = space_start;
        i += length;
        break;
      }
    }
  }
  if (status_end == 0) return std::nullopt;
  answer.status = status_of(rest, status_start, status_end - status_start);
  answer.end = std::min(rest.size(), i + 4);  // what " by " is looked for in
  if (rest.substr(i, 4) == " by ") {
    const size_t label_start = i + 4;
    const size_t end = label_end(rest, label_start);
    answer.readers = rest.substr(label_start, end - label_start);
    // The character that ends the label was read too.
    answer.end = std::min(rest.size(), end + 1);
  }
  return answer;
}

}  // namespace core
