// SPDX-License-Identifier: MIT
// The shared reading of a log, whose steps shared_reading.h explains; and
// the window's reading of the report and the answers at once.

#include "log/shared_reading.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <sched.h>

#include "base/helpers.h"
#include "base/platform.h"
#include "log/log_reader.h"
#include "log/timeline.h"
#include "processing.h"

namespace core {

size_t usable_cores() {
  cpu_set_t cores;
  if (sched_getaffinity(0, sizeof cores, &cores) == 0) {
    return std::max(CPU_COUNT(&cores), 1);
  }
  return std::max(std::thread::hardware_concurrency(), 1u);
}

size_t reading_threads(size_t threads) {
  return threads != kEveryCore ? threads
                               : std::min(usable_cores(), kMostReadingThreads);
}

RunSource runs_of_text(std::string_view text, size_t run_size) {
  return {[text, run_size]() mutable -> std::optional<std::string_view> {
            if (text.empty()) return std::nullopt;
            const std::string_view run =
                text.substr(0, piece_length(text, run_size));
            text.remove_prefix(run.size());
            return run;
          },
          nullptr};
}

RunSource runs_of(LogReader& reader) {
  return {[&reader] { return reader.next(); }, &reader};
}

namespace {

// One run cut into pieces, with each piece's marked lines and its scan for
// the report, and the stamp of its first piece; the room is kept from run to
// run.
struct RunPieces {
  std::vector<std::string_view> pieces;
  std::vector<std::vector<MarkedLine>> lines;
  std::vector<ReportPiece> report;  // each piece's scan for the report
  uint64_t first_stamp = 0;

  void cut(std::string_view text, size_t piece_size, uint64_t stamp) {
    pieces.clear();
    for_each_piece(text, piece_size,
                   [this](std::string_view piece) { pieces.push_back(piece); });
    if (lines.size() < pieces.size()) {
      lines.resize(pieces.size());
      report.resize(pieces.size());
    }
    first_stamp = stamp;
  }
  void clear(uint64_t stamp) {
    pieces.clear();
    first_stamp = stamp;
  }
  uint64_t end_stamp() const { return first_stamp + pieces.size(); }
};

// One step's work (shared_reading.h, 1 to 3), which every thread takes a
// part of with work().
class ReadingStep {
 public:
  // "reader" and "room" (both nullptr for none): the shared read of the
  // next run.
  ReadingStep(const RunPieces& scanned, RunPieces& passed, bool dreambox_mode,
              LinePass pass, ReportReading* report,
              const std::vector<std::function<void()>>& in_step,
              const LogReader* reader, const LogReader::Room* room)
      : scanned_(scanned),
        passed_(passed),
        marker_(sid_marker(dreambox_mode)),
        pass_(pass),
        report_(report),
        in_step_(in_step),
        reader_(reader),
        room_(room),
        part_read_(room ? (room->size + kReadPart - 1) / kReadPart : 0) {}

  // Thread "thread"'s part, with its own answer scanner (nullptr for none).
  void work(size_t thread, AnswerScanner* answers) {
    if (report_ && !report_taken_.exchange(true)) merge_report();
    for (size_t i; (i = next_in_step_.fetch_add(1)) < in_step_.size();) {
      in_step_[i]();
    }
    if (room_) take_reads();
    take_passes(thread, answers);
  }

  // The bytes at the room's start that the parts read without a gap: all,
  // or up to the end of the first part that came short.
  size_t read_bytes() const {
    size_t read = 0;
    for (size_t i = 0; i < part_read_.size(); ++i) {
      read += part_read_[i];
      if (part_read_[i] < part_size(i)) break;
    }
    return read;
  }

 private:
  // The parts of a shared read: enough of them to share out, each long
  // enough to be worth a call.
  static constexpr size_t kReadPart = size_t{256} << 10;

  size_t part_size(size_t i) const {
    return std::min(kReadPart, room_->size - i * kReadPart);
  }

  void take_reads() {
    for (size_t i; (i = next_read_.fetch_add(1)) < part_read_.size();) {
      part_read_[i] =
          reader_->read_at(room_->data + i * kReadPart, part_size(i),
                           room_->offset + i * kReadPart);
    }
  }

  void merge_report() {
    for (size_t i = 0; i < scanned_.pieces.size(); ++i) {
      report_->merge(scanned_.report[i]);
    }
  }

  // Each piece is scanned for the report and its answers right after its
  // line pass, while it is in the thread's cache; the answers alone, into
  // the answer scanner's own list of marked lines, which stays there too.
  void take_passes(size_t thread, AnswerScanner* answers) {
    for (size_t i; (i = next_pass_.fetch_add(1)) < passed_.pieces.size();) {
      const std::string_view piece = passed_.pieces[i];
      if (answers) answers->set_stamp(passed_.first_stamp + i);
      if (answers && !report_) {
        answers->scan_piece(piece);
        continue;
      }
      const size_t marked = pass_(piece, marker_, passed_.lines[i]);
      const MarkedLine* lines = passed_.lines[i].data();
      if (report_) {
        report_->scan_piece(thread, piece, lines, marked, passed_.report[i]);
      }
      if (answers) answers->scan_marked(piece, lines, marked);
    }
  }

  const RunPieces& scanned_;
  RunPieces& passed_;
  const char marker_;
  const LinePass pass_;
  ReportReading* const report_;
  const std::vector<std::function<void()>>& in_step_;
  const LogReader* const reader_;
  const LogReader::Room* const room_;
  std::vector<size_t> part_read_;  // the bytes each part read
  std::atomic<bool> report_taken_{false};
  std::atomic<size_t> next_in_step_{0}, next_read_{0}, next_pass_{0};
};

}  // namespace

ReadingScanners with_timeline_and_merge(ReadingScanners scanners,
                                        TimedReading* timed,
                                        AnswerMerge& merge) {
  scanners.after_step = [timed, &merge] {
    if (timed) timed->hand_on();
    merge.hand_on();
  };
  scanners.in_step = {[&merge] { merge.merge_handed_on(); }};
  if (timed) scanners.in_step.push_back([timed] { timed->fold_handed_on(); });
  return scanners;
}

void read_shared(const RunSource& source, size_t threads, bool dreambox_mode,
                 LinePass pass, size_t piece_size,
                 const ReadingScanners& scanners) {
  const auto answers_of = [&scanners](size_t p) -> AnswerScanner* {
    return scanners.answers ? &(*scanners.answers)[p] : nullptr;
  };
  Helpers helpers(threads - 1);
  RunPieces runs[3];
  RunPieces* scanned = &runs[0];
  RunPieces* passed = &runs[1];
  RunPieces* incoming = &runs[2];
  bool more = true;
  while (more || !scanned->pieces.empty() || !passed->pieces.empty()) {
    std::optional<LogReader::Room> room;
    if (more && source.reader) room = source.reader->begin_shared_read();
    ReadingStep step(*scanned, *passed, dreambox_mode, pass, scanners.report,
                     scanners.in_step, source.reader, room ? &*room : nullptr);
    const std::function<void(size_t)> work = [&](size_t p) {
      step.work(p, answers_of(p));
    };
    const Helpers::Join join(helpers);
    helpers.start(work);
    std::optional<std::string_view> text;
    if (more && !room) text = source.next();
    step.work(0, answers_of(0));
    helpers.finish();
    if (scanners.after_step) scanners.after_step();
    if (room) text = source.reader->finish_shared_read(step.read_bytes());
    if (text) {
      incoming->cut(*text, piece_size, passed->end_stamp());
    } else {
      incoming->clear(passed->end_stamp());
      more = false;
    }
    std::tie(scanned, passed, incoming) = std::tuple(passed, incoming, scanned);
  }
}

AnswerStats read_answers(const RunSource& source, bool dreambox_mode,
                         size_t piece_size, LinePass pass,
                         std::vector<AnswerScanner>& scanners,
                         ReportReading* report, TimelineBuilder* timeline) {
  std::optional<TimedReading> timed;
  if (timeline) timed.emplace(scanners, *timeline);
  AnswerMerge merge(scanners);
  if (scanners.size() == 1) {
    while (const std::optional<std::string_view> text = source.next()) {
      if (report) report->scan(*text);
      scanners[0].scan(*text, piece_size);
      if (timed) timed->finish_step();
    }
  } else {
    read_shared(source, scanners.size(), dreambox_mode, pass, piece_size,
                with_timeline_and_merge({report, &scanners, {}, {}},
                                        timed ? &*timed : nullptr, merge));
  }
  if (timed) timed->finish();
  if (source.reader) source.reader->release_runs();
  for (AnswerScanner& scanner : scanners) scanner.finish_reading();
  // What the helpers freed of their reading is out of reach of the answers
  // made next on this thread unless it is given back: on eight threads a
  // log of 200,000 readers peaks 8 % lower for it.
  give_back_freed_memory();
  return merge.finish([&](AnswerStats& readers) {
    if (!timeline) return;
    timeline->give_first_and_last(
        [&merge](const void* scanner, uint32_t index) {
          return merge.reader_in_answers(scanner, index);
        },
        readers);
    for (AnswerScanner& scanner : scanners) {
      scanner.timed_counts().free_first_and_last();
    }
  });
}

AnswersOverTime read_answers_over_time(const RunSource& source,
                                       bool dreambox_mode,
                                       std::optional<uint32_t> every,
                                       size_t piece_size, size_t threads,
                                       LinePass pass, ReportReading* report) {
  std::vector<AnswerScanner> scanners;
  for (size_t p = 0; p < threads; ++p) {
    scanners.emplace_back(dreambox_mode, pass);
    scanners.back().keep_timeline(every, /*with_bins=*/true);
  }
  TimelineBuilder builder(every);
  AnswerStats stats = read_answers(source, dreambox_mode, piece_size, pass,
                                   scanners, report, &builder);
  Timeline timeline = builder.take(stats, threads);
  return {std::move(stats), std::move(timeline)};
}

namespace {

// The report's entries with CA entries, the answers and their timeline of
// every run "source" gives, from one shared reading.
LogAndAnswers read_log_and_answers(const RunSource& source, bool dreambox_mode,
                                   size_t piece_size, size_t threads,
                                   LinePass pass) {
  ReportReading report(threads, dreambox_mode, /*with_ca_entries=*/true, pass,
                       piece_size);
  AnswersOverTime read = read_answers_over_time(
      source, dreambox_mode, std::nullopt, piece_size, threads, pass, &report);
  return {report.take(), std::move(read.stats), std::move(read.timeline)};
}

// The threads the window's reading takes: at least two, since the report
// and the answers are both its work, and at most as many as the command
// line's. (Four were once the most, when the report's scan was one
// thread's: on eight cores Run took 0.26 s on four threads, and now takes
// 0.16 s on eight.)
size_t window_threads() {
  return std::clamp<size_t>(usable_cores(), 2, kMostReadingThreads);
}

}  // namespace

LogAndAnswers scan_log_and_answers_with(const std::string& path,
                                        bool dreambox_mode, size_t read_size,
                                        size_t threads, LinePass pass) {
  LogReader reader(path, read_size);
  LogAndAnswers read = read_log_and_answers(runs_of(reader), dreambox_mode,
                                            kPieceSize, threads, pass);
  read.scan.shrank = read.answers.log_shrank = reader.shrank();
  return read;
}

LogAndAnswers scan_log_and_answers_text_with(std::string_view text,
                                             bool dreambox_mode,
                                             size_t run_size, size_t piece_size,
                                             size_t threads, LinePass pass) {
  return read_log_and_answers(runs_of_text(text, run_size), dreambox_mode,
                              piece_size, threads, pass);
}

LogAndAnswers scan_log_and_answers(const std::string& path,
                                   bool dreambox_mode) {
  return scan_log_and_answers_with(path, dreambox_mode, kSharedReadSize,
                                   window_threads());
}

}  // namespace core
