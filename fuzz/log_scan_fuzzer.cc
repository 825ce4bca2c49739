// SPDX-License-Identifier: MIT
// Fuzzes the log scanner on in-memory text with every line pass and small
// pieces, and holds it against its definition, the reference scan; the
// answer scan against its own, the reference answers, on one thread and
// in the shared reading of several; and the answer
// reading's usual shape against its plain reading.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "base/text.h"
#include "log/answer.h"
#include "log/line_pass.h"
#include "log/log_reader.h"
#include "log/reference_answers.h"
#include "log/reference_scan.h"
#include "log/scan.h"
#include "log/shared_reading.h"
#include "log/timeline.h"
#include "processing.h"

namespace {

// Each line's rest from its start and after each "/", where a SID group
// ends, read both ways.
void check_answers(std::string_view text) {
  std::string line;
  while (!text.empty()) {
    const size_t end = std::min(text.find_first_of("\r\n"), text.size());
    line.clear();
    core::append_valid_utf8(text.substr(0, end), line);
    text.remove_prefix(std::min(end + 1, text.size()));
    for (size_t from = 0; from < line.size(); ++from) {
      if (from > 0 && line[from - 1] != '/') continue;
      const std::string_view rest = std::string_view(line).substr(from);
      if (core::read_answer(rest) != core::read_answer_plain(rest)) {
        std::abort();
      }
    }
  }
}

// Whether "actual" tells what the reference's "expected" (in bins of a
// minute) tells: its readers with their first and last answers, the span
// chosen, and the spans of every width its bins allow.
bool same_timeline(const core::Timeline& actual,
                   const core::Timeline& expected) {
  const auto same = [&](const core::ReaderTimeline& a,
                        const core::ReaderTimeline& b) {
    if (a.reader != b.reader || a.first != b.first || a.last != b.last) {
      return false;
    }
    for (const uint32_t width : core::kSpanWidths) {
      if (width % actual.bin_minutes == 0 &&
          !(core::spans_of(a, width) == core::spans_of(b, width))) {
        return false;
      }
    }
    return true;
  };
  if (actual.unstamped != expected.unstamped ||
      core::choose_span(actual) != core::choose_span(expected) ||
      actual.readers.size() != expected.readers.size() ||
      actual.no_reader.has_value() != expected.no_reader.has_value()) {
    return false;
  }
  for (size_t r = 0; r < actual.readers.size(); ++r) {
    if (!same(actual.readers[r], expected.readers[r])) return false;
  }
  return !actual.no_reader || same(*actual.no_reader, *expected.no_reader);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the piece size, small enough that the input
  // crosses pieces at every offset the fuzzer tries.
  const size_t piece_size = 1 + data[0] % 128;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1,
                              size - 1);
  for (const bool dreambox_mode : {false, true}) {
    const core::ReferenceScan expected =
        core::reference_scan(text, dreambox_mode);
    // Every line pass this machine has, the plain one included, with the
    // small pieces and the usual ones.
    for (const core::LinePassVariant& variant : core::line_pass_variants()) {
      for (const size_t pieces : {piece_size, core::kPieceSize}) {
        const core::LogScan scan = core::scan_log_text_with(
            text, dreambox_mode,
            /*with_ca_entries=*/true, variant.pass, pieces);
        if (!(core::reference_form(scan) == expected)) std::abort();
      }
    }
    // The answers, the same ways, against their own definition.
    const core::AnswerStats answers =
        core::reference_answers(text, dreambox_mode);
    for (const core::LinePassVariant& variant : core::line_pass_variants()) {
      for (const size_t pieces : {piece_size, core::kPieceSize}) {
        if (!(core::scan_answers_text_with(text, dreambox_mode, variant.pass,
                                           pieces) == answers)) {
          std::abort();
        }
      }
    }
    // The timeline, and both readings from the shared reading, on one to
    // three threads, in runs of a few small pieces.
    const core::Timeline timeline =
        core::reference_timeline(text, dreambox_mode);
    for (const size_t threads : {1, 2, 3}) {
      const core::LogAndAnswers read = core::scan_log_and_answers_text_with(
          text, dreambox_mode, 3 * piece_size, piece_size, threads,
          core::fastest_line_pass());
      if (!(core::reference_form(read.scan) == expected) ||
          !(read.answers == answers)) {
        std::abort();
      }
      const core::AnswersOverTime over_time = core::scan_answers_over_time_text(
          text, dreambox_mode, {}, 3 * piece_size, piece_size, threads);
      if (!same_timeline(over_time.timeline, timeline) ||
          !(over_time.stats == answers)) {
        std::abort();
      }
    }
  }
  check_answers(text);
  return 0;
}
