// SPDX-License-Identifier: MIT
// The report's scan of a log on one thread or several.
//
// THE PLAIN ALGORITHM: one LogScanner scans every piece in the log's order
// (scan.h): each marked line's sighting goes to the entries at once, a
// reader is given its index at its first sighting, and a SID its CA entries
// in the order they are first met.
//
// THE SHARED FORM: each thread's own scanner scans the pieces it takes, in
// any order, right after their line passes, into ReportPiece (its
// sightings by the scanner's own reader indexes, and the CA entries it met
// first, and the readers it met first, in order); merge() then takes the
// pieces in the log's order, gives the readers new to their scanner their
// index among the log's, and appends the sightings. The in-order part,
// once the whole scan, is a lookup and a copy a line. Invariants: a
// scanner's pieces are merged in the order it scanned them (both are the
// log's), so a reader's index is known before its scanner uses it; a
// reader's first sighting in the log is in the first piece of its scanner
// that names it, where that scanner lists it as new in the order of first
// sightings, so the log's readers keep the order of theirs; likewise a CA
// entry's, and merge() keeps each SID's entries in the order it meets them
// first. The merge reads only the pieces, never a scanner, which is at
// work on the next run meanwhile. Tests: ReferenceScan.* and AnswerScan.*
// on 1, 2, 3 and 8 threads against the reference, and the log fuzzer (1 to
// 3 threads).

#ifndef PELMORA_CORE_LOG_REPORT_READING_H_
#define PELMORA_CORE_LOG_REPORT_READING_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

#include "log/entries.h"
#include "log/line_pass.h"
#include "log/log_scanner.h"
#include "log/marked_line.h"
#include "processing.h"

namespace core {

class ReportReading {
 public:
  // "scanners": one for each thread that scans pieces; the rest as
  // LogScanner takes them.
  ReportReading(size_t scanners, bool dreambox_mode, bool with_ca_entries,
                LinePass pass, size_t piece_size, bool with_caids = true);

  // The plain algorithm, on the first scanner: "text", whole lines.
  void scan(std::string_view text) { scanners_[0].scan(text); }

  // Scanner "scanner"'s scan of "piece", whole lines, whose "marked" lines
  // the line pass found at "lines", into "out"; any order.
  void scan_piece(size_t scanner, std::string_view piece,
                  const MarkedLine* lines, size_t marked, ReportPiece& out) {
    out.scanner = scanner;
    scanners_[scanner].scan_marked_into(piece, lines, marked, out);
  }

  // Adds the sightings and CA entries of "piece", which the pieces before it
  // were added before.
  void merge(const ReportPiece& piece);

  // What was scanned or merged.
  LogScan take();

 private:
  std::deque<LogScanner> scanners_;  // which holds them where they are made
  bool merged_ = false;
  Entries entries_;  // merge()'s
  EntriesWriter writer_{entries_};
  // Each scanner's readers' indexes among the log's, as far as merged.
  std::vector<std::vector<uint32_t>> index_in_;
  std::vector<EntriesWriter::Sighting> merged_sightings_;  // reused
  CaBySid ca_by_sid_;
};

}  // namespace core

#endif  // PELMORA_CORE_LOG_REPORT_READING_H_
