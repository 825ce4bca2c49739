// SPDX-License-Identifier: MIT
// One reading of a log whose work a thread for each core shares: the line
// pass of every piece, the report's scan of them, merged in order, and the
// answers.
//
// THE PLAIN ALGORITHM: for each run of lines the log gives, in order, and
// each piece of it, in order: the line pass, then the report's scan of its
// marked lines, then the answers' scan of them. One scanner of each does
// all of it (the one-thread reading).
//
// THE SHARED FORM runs in steps, one for each run read. A step holds three
// runs: the one whose line passes are done (the report's, scanned in this
// step), the one after it (whose line passes and answers are made in this
// step) and the one after that, read meanwhile; its work is taken by every
// thread as it comes free:
//
// 1. The report's merge of the scanned run's pieces (ReportReading::merge,
//    log/report_reading.h), all in order, is one task, the first a thread
//    takes: only one thread can do it. Invariant: the merge takes every
//    piece once, in the log's order. The answers' timeline folds the pieces
//    of the step before in their order as one task too, and their pairs are
//    merged as another (ReadingScanners::in_step), the next a thread takes.
// 2. The line passes of the passed run's pieces, taken one at a time, each
//    followed at once by the piece's scans on the thread's own scanners,
//    the report's and the answers', while the piece is still in that core's
//    cache (which took --stats on four cores from 0.184 to 0.180 s); each
//    piece is stamped with its place in the log (AnswerMerge puts the
//    answers back in order, as the report's merge does its pieces).
//    Invariant: a piece's marked lines are what its own line pass gives; a
//    piece's scans are all done before the step that merges them starts; a
//    stamp's piece goes to one scanner, and a lower stamp's piece comes
//    first. The report's scan was once the first task itself, in order on
//    one thread, which then set the time: the report on four cores took
//    0.110-0.124 s, now 0.100 s, and on eight 0.113 s, now 0.080 s.
// 3. The next run is read meanwhile: of a regular file, in parts that the
//    threads take like the other tasks, each read at its place in the file
//    (pread), after the tasks of 1 and before the passes of 2; of any other
//    input, by the first thread, before it joins 1 and 2. Reading takes as
//    long as `wc -l` does: on one thread it would set the time. LogReader
//    keeps the two runs before readable while it reads the next; the one
//    before those is done with, since its step ended. Invariant: the run
//    is what one read of the same bytes gives; where a part comes short,
//    the file ended there, and what later parts read is read again.
//
// A step ends when every thread has finished its part, which hands each
// run on to the next task; a failure on any thread ends the reading with
// it, once every thread has stopped. Where no second thread can be
// started, the first does every task of a step itself.
//
// Tests: AnswerScan.EveryLinePassPieceReadAndThreadCountGivesTheReference
// and AnswerScan.ReadersFirstSeenInAnyPieceOfAnyReadKeepTheirOrder (the
// report's reading, the answers' and both at once on 1, 2, 3 and 8
// threads against the references), Timeline.*, SharedReading.* (a helper
// thread's failure reaching the caller), the log fuzzer (1 to 3 threads).

#ifndef PELMORA_CORE_LOG_SHARED_READING_H_
#define PELMORA_CORE_LOG_SHARED_READING_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "log/answer_merge.h"
#include "log/answer_scanner.h"
#include "log/line_pass.h"
#include "log/log_reader.h"
#include "log/report_reading.h"
#include "log/timeline.h"
#include "processing.h"

namespace core {

// Runs of this size give a step many pieces and a few milliseconds of work,
// against the threads' hand-over at its end.
inline constexpr size_t kSharedReadSize = size_t{4} << 20;

// The threads a reading takes when it may have every core: one for each
// core this process may run on (sched_getaffinity, not the machine's
// count), at most kMostReadingThreads: on 15 cores, 12 threads read the
// report no faster than 8, and the answers a tenth faster for a fifth more
// memory.
inline constexpr size_t kMostReadingThreads = 8;
size_t usable_cores();
// "threads", or with kEveryCore what the cores give.
size_t reading_threads(size_t threads);

// The runs of whole lines a reading takes in turn, then std::nullopt. A run
// stays readable for two calls after the one that gave it (as
// LogReader::next, whose two runs before stay readable).
using NextRun = std::function<std::optional<std::string_view>()>;

// Where a reading's runs come from: "next" gives them in turn; with
// "reader", the log's reader, whose reads of a regular file the threads
// share instead (3 above).
struct RunSource {
  NextRun next;
  LogReader* reader = nullptr;
};

// The runs of "text", each the whole lines of about "run_size" bytes (or
// one longer line), as a LogReader of that read size gives a file's.
RunSource runs_of_text(std::string_view text, size_t run_size);

// The runs "reader" reads.
RunSource runs_of(LogReader& reader);

// What a shared reading scans: the report's scanner (nullptr for none),
// and either no answer scanners or one for each thread.
// "after_step" (when set) is called on the first thread after each step,
// when every scanner has scanned the pieces of the runs before; and each
// of "in_step" by one thread during each step, beside the other tasks, on
// what after_step handed on.
struct ReadingScanners {
  ReportReading* report = nullptr;
  std::vector<AnswerScanner>* answers = nullptr;
  std::function<void()> after_step;
  std::vector<std::function<void()>> in_step;
};

// "scanners" with the hooks that fold the answers' timeline of "timed"
// (nullptr for none) and merge their pairs in "merge" as the reading goes:
// handed on after each step, folded and merged during the next.
ReadingScanners with_timeline_and_merge(ReadingScanners scanners,
                                        TimedReading* timed,
                                        AnswerMerge& merge);

// Reads every run "source" gives, cut into pieces of "piece_size"
// bytes, on "threads" threads (at least one) with the line pass "pass",
// into "scanners". Rethrows the first failure of any thread, once all have
// stopped.
void read_shared(const RunSource& source, size_t threads, bool dreambox_mode,
                 LinePass pass, size_t piece_size,
                 const ReadingScanners& scanners);

// The answers of every run "source" gives on "scanners", one for each
// thread (one: each run scanned as it comes); with "timeline" (nullptr for
// none), the scanners keep their timeline, gathered there, with each
// reader's first and last answer; with "report" (nullptr for none), the
// report's scan of the same runs too.
AnswerStats read_answers(const RunSource& source, bool dreambox_mode,
                         size_t piece_size, LinePass pass,
                         std::vector<AnswerScanner>& scanners,
                         ReportReading* report, TimelineBuilder* timeline);

// The answers, each reader's first and last, and their timeline in spans of
// "every" minutes (chosen later without it), of every run "source" gives,
// on "threads" threads; with "report", the report's scan too.
AnswersOverTime read_answers_over_time(const RunSource& source,
                                       bool dreambox_mode,
                                       std::optional<uint32_t> every,
                                       size_t piece_size, size_t threads,
                                       LinePass pass, ReportReading* report);

// scan_log_and_answers reading "read_size" bytes at a time, on "threads"
// threads, with the line pass "pass".
LogAndAnswers scan_log_and_answers_with(const std::string& path,
                                        bool dreambox_mode, size_t read_size,
                                        size_t threads,
                                        LinePass pass = fastest_line_pass());

// The same of a log in memory, in runs of "run_size" bytes and pieces of
// "piece_size": for the fuzzer, whose inputs are small.
LogAndAnswers scan_log_and_answers_text_with(std::string_view text,
                                             bool dreambox_mode,
                                             size_t run_size, size_t piece_size,
                                             size_t threads, LinePass pass);

}  // namespace core

#endif  // PELMORA_CORE_LOG_SHARED_READING_H_
