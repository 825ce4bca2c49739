// SPDX-License-Identifier: MIT
// How the card server writes its answer to an ECM request, after the
// request's SID group: "): <status> (<N> ms) by <reader>[,<reader>...]";
// and how scan_answers (answer_scan.cc, answer_scanner.h) counts each
// reader's answers, and
// why its shortcuts give what the plain algorithm gives. The report's
// scanner, whose line pass and SID group it shares, explains itself in
// scan.h.
//
// THE PLAIN ALGORITHM:
//
//   for each line (LF, CR LF and a lone CR each end one):
//     clean = the line without its invalid UTF-8
//     m = the leftmost match in clean of the layout's SID pattern
//     answer = read_answer_plain(clean after m), or next line if none
//     count it once in the totals
//     for each non-empty comma-separated part of its label (or, when there
//     is none, for "no reader"): count it under (part, SID of m), and with
//     found or cache, note (CAID, PROVID) of m under the part, once
//   the readers, their SIDs and their CA systems in order of first answer
//
// Two readings are as the program has always done them: a status starts
// with a character that is not white space, so "):  (54 ms)" is no answer,
// and a time counts as at most 4294967295 ms. reference_answers
// (log/reference_answers.h) is this algorithm, written as plainly as it
// reads; AnswerScan.EveryLinePassPieceReadAndThreadCountGivesTheReference
// and the log fuzzer hold the scan against it.
//
// THE SHORTCUTS, each with what it spares, the invariant it rests on and
// the tests that fail when it is broken; the gains are of pelmora-report
// --stats on the 1 GB benchmark logs, as times of the plain report's in
// the same run, and in the commits that made them:
//
// 1. The report's line pass and usual SID group (scan.h, shortcuts 1 and
//    3): only marked lines are read, from their first marker. Invariant:
//    theirs. Tests: theirs, and AnswerScan.*.
// 2. UTF-8 is checked only when the answer was read up to the line's first
//    byte outside ASCII: dropping invalid bytes changes nothing before it.
//    Test: AnswerScan.ReadsTheCleanedLineAndLeavesOutOfRangeCaUnserved.
// 3. The usual answer (read_answer): masks of the rest's first 64 bytes
//    ("):", "(", " ") give the status's start and end, the time is read
//    as one word with no branch a digit, and the status as one word looked
//    up in a table where each status word has a slot of its own (checked
//    when it is built). Invariant: where the masks answer, they give
//    read_answer_plain's answer; where the shape is not the usual one, it
//    is read_answer_plain's to say. Tests:
//    Answer.UsualShapeReadsAsThePlainReading (which caught each of five
//    planted faults), Answer.ReadsStatusTimeAndReadersOfEachShape.
// 4. The reader cache (reader_index): a name is known by its length and
//    its first and last eight bytes, which are the whole name up to
//    sixteen bytes; a longer one is compared too. Invariant: two names of
//    up to sixteen bytes with those alike are one name. Tests: AnswerScan.*
//    (names of 1 to 19 bytes, alike at both ends, lists of them).
// 5. Counting late (count_piece): a piece's answers are noted, then each
//    one's slot asked for 16 answers ahead of its count and the tally the
//    slot names 8 ahead; the lookup at the count confirms that tally by its
//    key, or probes on and makes the pair. Invariant: the lookups run in
//    the answers' order, so that a pair is made at its first answer; a
//    guessed tally counts only when its key is the answer's. Tests:
//    PairTable.*, AnswerScan.* and the expected outputs of the samples
//    (cli/).
// 6. Several threads (log/shared_reading.h): each thread's own scanner
//    takes a run's pieces as they come free, and the counts are merged by
//    the pieces' stamps (log/answer_merge.h, which also merges as the
//    reading goes where the pairs are many). Invariant: a stamp's text
//    goes to one scanner, and a lower stamp's comes first in the log; each
//    scanner's pairs are in order of stamp, so the merge takes them in
//    order by always taking the lowest next one. Each scanner sits on
//    cache lines of its own. Tests:
//    AnswerScan.TheFileSharedOutToTwoThreadsGivesWhatOneScanGives,
//    AnswerScan.ReadersFirstSeenInAnyPieceOfAnyReadKeepTheirOrder,
//    AnswerMerge.*, SharedReading.*. Where no second thread can be
//    started, the first takes every piece.
// 7. One reading for the window (scan_log_and_answers): the report's
//    entries and the answers from one read of the log and one line pass of
//    each piece, which the threads share (log/shared_reading.h says how).
//    Each scanner still finds a line's SID group and applies the UTF-8
//    rule itself. Tests: AnswerScan.EveryLinePassPieceReadAndThreadCount-
//    GivesTheReference and ...ReadersFirstSeenInAnyPieceOfAnyReadKeepTheir-
//    Order, on 1, 2, 3 and 8 threads, against both references.
// 8. The stamps, for the first and last answers and the timeline
//    (StampReader, log/stamp.h): the usual stamp's time is read as one
//    word, and its date's day is kept in a small cache by the date's ten
//    bytes. Invariant: a cached day is the day of the bytes it is kept by.
//    Tests: Stamp.TheReaderGivesWhatReadStampGivesLineAfterLine, and the
//    log fuzzer against reference_stamp.
//
// Gains, measured as each came (medians of 7 runs alternating with the
// report): 3 to 5 together, 1.72-2.19 x the report -> 1.42-1.49 x; 6,
// against each read cut in two halves scanned at once after it,
// 1.42-1.49 x -> 1.22-1.25 x; 7, the window's "Run" on the tidy log
// against the old Run's (the report alone), on two cores 1.66 x -> 1.45 x,
// on four 1.07 x; 8, --stats on one thread 0.610 -> 0.581 s, on four cores
// 0.215 -> 0.205 s.

#ifndef PELMORA_CORE_LOG_ANSWER_H_
#define PELMORA_CORE_LOG_ANSWER_H_

#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <string_view>

#include "log/line_pass.h"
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

  // Whether two readings agree: the same status, time and label (by its
  // text), read as far.
  bool operator==(const Answer&) const = default;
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

// scan_answers_text with the line pass "pass" and pieces of "piece_size"
// bytes, settable so that small inputs cross pieces.
AnswerStats scan_answers_text_with(std::string_view text, bool dreambox_mode,
                                   LinePass pass, size_t piece_size,
                                   const SidSet* caid_sids = nullptr);

// scan_answers, reading "read_size" bytes at a time, settable so that small
// inputs cross reads, on "threads" threads (one: each read scanned as it
// comes, as scan_answers_text scans a text), with the line pass "pass";
// with "coming" (valid), the SIDs that count CAIDs come from it, as
// scan_answers with a future gives them.
AnswerStats scan_answers_with(const std::optional<std::string>& path,
                              bool dreambox_mode, size_t read_size,
                              const SidSet* caid_sids = nullptr,
                              size_t threads = 2,
                              LinePass pass = fastest_line_pass(),
                              const std::shared_future<SidSet>& coming = {},
                              AnswerTimes times = AnswerTimes::kKept);

// scan_answers_over_time reading "read_size" bytes at a time on "threads"
// threads (one: each read scanned as it comes).
AnswersOverTime scan_answers_over_time_with(
    const std::optional<std::string>& path, bool dreambox_mode,
    std::optional<uint32_t> every, size_t read_size, size_t threads);

// The same of a log in memory, in runs of "run_size" bytes and pieces of
// "piece_size": for the tests and the fuzzer, whose inputs are small.
AnswersOverTime scan_answers_over_time_text(std::string_view text,
                                            bool dreambox_mode,
                                            std::optional<uint32_t> every,
                                            size_t run_size, size_t piece_size,
                                            size_t threads);

}  // namespace core

#endif  // PELMORA_CORE_LOG_ANSWER_H_
