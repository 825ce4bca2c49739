// SPDX-License-Identifier: MIT
// How the card server writes its answer to an ECM request, after the
// request's SID group: "): <status> (<N> ms) by <reader>[,<reader>...]".

#ifndef PELMORA_CORE_LOG_ANSWER_H_
#define PELMORA_CORE_LOG_ANSWER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "processing.h"

namespace core {

enum class AnswerStatus {
  kFound,
  kCache,
  kNotFound,
  kTimeout,
  kRejected,
  kOther
};

struct Answer {
  AnswerStatus status;
  uint32_t ms;  // a longer time than fits counts as the largest that does
  // The label after " by ", which may list readers separated by commas;
  // empty when the answer names none.
  std::string_view readers;
  // How far into the line's rest the answer was read: nothing after it
  // changes what it says.
  size_t end;
};

// The answer in "rest", the line (valid UTF-8 without line ends) after its
// SID group: the first "):" in it, optional white space, a status text,
// white space and "(N ms)" with N decimal digits; then, when " by " follows,
// the label up to the first white space, "(" or the line's end. Nothing when
// the line is no answer (an ECM dump, a request).
std::optional<Answer> read_answer(std::string_view rest);

// read_answer byte by byte, without the masks of its usual shape: what
// read_answer gives, and where the usual shape does not hold, what it
// gives by falling back on this.
std::optional<Answer> read_answer_plain(std::string_view rest);

// scan_answers, reading "read_size" bytes at a time, settable so that small
// inputs cross reads and the halves each read is cut into.
AnswerStats scan_answers_with(const std::optional<std::string>& path,
                              bool dreambox_mode, size_t read_size);

}  // namespace core

#endif  // PELMORA_CORE_LOG_ANSWER_H_
