// SPDX-License-Identifier: MIT
// The executable definition of what scan_answers returns, as the design
// note of log/answer.h states the plain algorithm: the text split into
// lines the slow way, each cleaned of invalid UTF-8, the SID group and the
// answer after it read by regular expressions, the label split at its
// commas, and every count kept in plain maps. It shares nothing with the
// fast path but the regular expression engine and the reference scan's
// lines. Two readings are as the program has always done them: a status
// starts with a character that is not white space (":  (54 ms)" is no
// answer), and a time counts as at most 4294967295 ms. Slow; the tests and
// the fuzzer hold the answer scan against it.

#ifndef PELMORA_CORE_LOG_REFERENCE_ANSWERS_H_
#define PELMORA_CORE_LOG_REFERENCE_ANSWERS_H_

#include <string_view>

#include "processing.h"

namespace core {

AnswerStats reference_answers(std::string_view text, bool dreambox_mode,
                              const SidSet* caid_sids = nullptr);

// What scan_answers_over_time gives of the answers' timeline, as
// log/timeline.h states the plain algorithm, the stamps read by regular
// expressions as log/stamp.h words them.
Timeline reference_timeline(std::string_view text, bool dreambox_mode);

}  // namespace core

#endif  // PELMORA_CORE_LOG_REFERENCE_ANSWERS_H_
