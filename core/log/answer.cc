// SPDX-License-Identifier: MIT
// read_answer: the status, time and readers of an answer line.

#include "log/answer.h"

#include <algorithm>
#include <array>
#include <bit>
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
inline AnswerStatus status_of(std::string_view rest, size_t start,
                              size_t length) {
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

// The length of "(N ms)" at the start of "s", or 0.
size_t time_length(std::string_view s, uint32_t& ms) {
  if (s.empty() || s[0] != '(') return 0;
  size_t i = 1;
  uint64_t value = 0;
  for (; i < s.size() && is_ascii_digit(s[i]); ++i) {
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
// space or the line's end. Eight bytes at a time where eight are left, and
// inline: a label is a word or two, and ends nearly always at " " or "(".
[[gnu::always_inline]] inline size_t label_end(std::string_view rest,
                                               size_t end) {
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
    if (end == rest.size() || rest[end] == ' ' || rest[end] == '(' ||
        space_length(rest.substr(end)) > 0) {
      return end;
    }
    end += character_length(rest.substr(end));
  }
}

// The readers of "answer" and how far it was read, from "i", just after its
// time.
[[gnu::always_inline]] inline void read_readers(std::string_view rest, size_t i,
                                                Answer& answer) {
  answer.end = std::min(rest.size(), i + 4);  // what " by " is looked for in
  if (rest.substr(i, 4) != " by ") return;
  const size_t label_start = i + 4;
  const size_t end = label_end(rest, label_start);
  answer.readers = rest.substr(label_start, end - label_start);
  // The character that ends the label was read too.
  answer.end = std::min(rest.size(), end + 1);
}

// The masks of the first bytes of an answer's rest, byte i as bit i: the
// bytes the fast path's questions turn on, asked of 16 bytes at a time.
struct AnswerMasks {
  static constexpr size_t kSize = 64;
  uint64_t close_colons;  // the ")" of each "):"
  uint64_t opens, spaces;

  // The masks of the kSize bytes at "p", of which the first "size" count;
  // "p" holds one byte more.
  AnswerMasks(const char* p, size_t size)
      : close_colons(0), opens(0), spaces(0) {
    for (size_t k = 0; k < kSize / 16; ++k) {
      const Bytes16 v = load_bytes16(p + 16 * k);
      const Bytes16 next = load_bytes16(p + 16 * k + 1);
      const auto bits = [k](Bytes16 lanes) {
        return lane_bits(lanes) << (16 * k);
      };
      close_colons |= bits((v == ')') & (next == ':'));
      opens |= bits(v == '(');
      spaces |= bits(v == ' ');
    }
    // Past the rest's end "p" holds zeros (see read_usual_answer), which
    // no ":" is.
    const unsigned counted = static_cast<unsigned>(std::min(size, kSize));
    close_colons &= bits_below(counted);
    opens &= bits_below(counted);
    spaces &= bits_below(counted);
  }
};

// The time "N ms)" of up to seven digits at "p", and its length, or 0.
size_t usual_time_length(const char* p, size_t room, uint32_t& ms) {
  const uint64_t word = load_word(p);
  // The first byte that is no digit, exact as bytes_below.
  const uint64_t non_digits = bytes_below(word, '0') | bytes_above(word, '9');
  if (non_digits == 0) return 0;
  const size_t digits = lowest_marked_byte(non_digits);
  if (digits == 0 || digits + 4 > room) return 0;
  uint32_t unit;
  std::memcpy(&unit, p + digits, 4);
  if (unit != static_cast<uint32_t>(word_of(" ms)"))) return 0;
  // The digits' values in the top bytes, the first highest, zeros below: the
  // eight-digit number they make, in three multiplications.
  uint64_t values =
      ((word - kEachByte * '0') & bits_below(8 * static_cast<unsigned>(digits)))
      << (8 * (8 - digits));
  values = values * 10 + (values >> 8);
  values =
      (((values & 0x000000FF000000FFu) * (100 + (1000000ull << 32))) +
       (((values >> 16) & 0x000000FF000000FFu) * (1 + (10000ull << 32)))) >>
      32;
  ms = static_cast<uint32_t>(values);
  return digits + 4;
}

// read_answer where the answer is of the usual shape, told by masks: "):"
// and its status within kSize bytes, spaces only before the status and
// before "(N ms)", a status that starts and ends in ASCII with no "(" in
// it (neither end at a byte a label may end at), and up to seven digits.
// Nothing where that does not hold, which says nothing of the line: the plain
// reading decides it.
std::optional<Answer> read_usual_answer(std::string_view rest) {
  // Room to read past kSize: the time and " by " start within it.
  constexpr size_t kRoom = AnswerMasks::kSize + 16;
  char padded[kRoom];  // zeroed only when used: nearly no line needs it
  const char* p = rest.data();
  if (rest.size() < kRoom) {
    std::memset(padded, 0, kRoom);
    // An empty rest may have no data to copy from.
    std::copy(rest.begin(), rest.end(), padded);
    p = padded;
  }
  const AnswerMasks masks(p, rest.size());
  if (masks.close_colons == 0) return std::nullopt;
  const size_t after_colon =
      static_cast<size_t>(lowest_bit(masks.close_colons)) + 2;
  const uint64_t status_starts = bits_from(~masks.spaces, after_colon);
  if (status_starts == 0) return std::nullopt;
  const size_t status_start = static_cast<size_t>(lowest_bit(status_starts));
  const uint64_t opens = bits_from(masks.opens, status_start);
  // "p", not "rest": a rest that ends at "): " has its status start past
  // its end, where "p" holds zeros (any byte a label may end at).
  if (may_end_label(p[status_start]) || opens == 0) return std::nullopt;
  const size_t paren = static_cast<size_t>(lowest_bit(opens));
  // The status ends at the run of spaces before the "(", after a byte that
  // is no white space, and has no other.
  const uint64_t status_bytes =
      ~masks.spaces & bits_below(static_cast<unsigned>(paren));
  const size_t status_end =
      64 - static_cast<size_t>(std::countl_zero(status_bytes));
  if (status_end == paren || may_end_label(p[status_end - 1]))
    return std::nullopt;
  Answer answer{};
  const size_t time =
      usual_time_length(p + paren + 1, rest.size() - paren - 1, answer.ms);
  if (time == 0) return std::nullopt;
  const size_t i = paren + 1 + time;
  answer.status = status_of(rest, status_start, status_end - status_start);
  read_readers(rest, i, answer);
  return answer;
}

}  // namespace

std::optional<Answer> read_answer(std::string_view rest) {
  if (std::optional<Answer> answer = read_usual_answer(rest)) return answer;
  return read_answer_plain(rest);
}

std::optional<Answer> read_answer_plain(std::string_view rest) {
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
  read_readers(rest, i, answer);
  return answer;
}

}  // namespace core
