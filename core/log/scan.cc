// SPDX-License-Identifier: MIT
// parse_log_file: streams the log and keeps the lines that carry a SID.

#include "log/scan.h"

#include <optional>
#include <string>
#include <string_view>

#include "log/line_pass.h"
#include "log/log_reader.h"
#include "log/log_scanner.h"
#include "log/report_reading.h"
#include "log/shared_reading.h"
#include "processing.h"

namespace core {

// Turns a log, held in memory or read from a file, into its entries and, on request, CA entries.
// Text goes through a single LogScanner, while a file goes through LogReader into a ReportReading,
// on one thread or several. The shorter entry points only choose the line pass, piece size, read
// size and thread count, then call the two configurable forms, so tests and ordinary callers run
// the same code.
LogScan scan_log_text_with(std::string_view text, bool dreambox_mode,
                           bool with_ca_entries, LinePass pass,
                           size_t piece_size) {
  LogScanner scanner(dreambox_mode, with_ca_entries, pass, piece_size);
  scanner.scan(text);
  return scanner.take();
}

LogScan scan_log_with(const std::optional<std::string>& path,
                      bool dreambox_mode, bool with_ca_entries, LinePass pass,
                      size_t piece_size, size_t read_size, size_t threads,
                      bool with_caids) {
  // Makes one scanner per thread, so read_shared below must get the same count.
  ReportReading report(threads, dreambox_mode, with_ca_entries, pass,
                       piece_size, with_caids);
  LogReader reader(path, read_size);
  if (threads == 1) {
    // Each read is scanned before the next is asked for, so entries follow the log's order without
    // a merge.
    while (const std::optional<std::string_view> text = reader.next()) {
      report.scan(*text);
    }
  } else {
    read_shared(runs_of(reader), threads, dreambox_mode, pass, piece_size,
                {&report, nullptr, {}, {}});
  }
  LogScan scan = report.take();
  // Asked only once reading is over, since the reader learns of it while reading.
  scan.shrank = reader.shrank();
  return scan;
}

LogScan scan_log_text(std::string_view text, bool dreambox_mode,
                      bool with_ca_entries) {
  return scan_log_text_with(text, dreambox_mode, with_ca_entries,
                            fastest_line_pass(), kPieceSize);
}

LogScan scan_log(const std::optional<std::string>& path, bool dreambox_mode,
                 bool with_ca_entries, bool with_caids, size_t threads) {
  // The read size follows the resolved count, not the requested one.
  const size_t count = reading_threads(threads);
  return scan_log_with(
      path, dreambox_mode, with_ca_entries, fastest_line_pass(), kPieceSize,
      count == 1 ? kReadSize : kSharedReadSize, count, with_caids);
}

Entries parse_log_text(std::string_view text, bool dreambox_mode) {
  return scan_log_text(text, dreambox_mode, /*with_ca_entries=*/false).entries;
}

Entries parse_log_file(const std::string& path, bool dreambox_mode) {
  return scan_log(path, dreambox_mode, /*with_ca_entries=*/false).entries;
}

}  // namespace core
