// SPDX-License-Identifier: MIT
// The scanner against its definition: every line pass this machine has,
// with pieces and reads small enough that the inputs cross them at every
// offset, on the benchmark logs' lines, the edge shapes and lines pieced
// together from the fragments the scanner's shortcuts turn on.

#include "log/reference_scan.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "log/line_pass.h"
#include "log/log_reader.h"
#include "log/scan.h"
#include "log_lines.h"
#include "processing.h"
#include "test_util.h"

namespace core {
namespace {

// Lines whose reader window, key or checks a shortcut relies on, pieced
// together at random from fragments: markers, "by"s, white space, "(",
// characters of every length, their bytes cut apart, invalid bytes.
std::string fragment_lines(size_t count, uint64_t seed) {
  static const char* const kFragments[] = {
      "(0500@032830/0000/00AF/",
      "(1@0/0/abcd/",
      "(0D96&000004/13F4/",
      "(@/",
      " by ",
      "by",
      " found (5 ms) by ",
      "r",
      "reader_name",
      "sky.v14.lokal1",
      "x",
      " ",
      "  ",
      "\t",
      "(",
      " (",
      "(P/1/2/2)",
      ")",
      "\u00A0",
      "\u3000",
      "\u180E",
      "\u0085",
      "é",
      "ри",
      "€",
      "𝄞",
      "\xC3",
      "\xA9",
      "\xE2\x82",
      "\xF0\x9D\x84",
      "\xFF",
      "\xED\xA0\x80",
      "Яby",
      "0123456789abcdef0123456789abcdef",
      " - Первый канал HD",
  };
  bench::Random random(seed);
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    const size_t pieces = 1 + random.below(12);
    for (size_t k = 0; k < pieces; ++k) {
      text += kFragments[random.below(std::size(kFragments))];
    }
    static const char* const kEnds[] = {"\n", "\r\n", "\r", "\n\n"};
    text += kEnds[random.below(std::size(kEnds))];
  }
  return text;
}

// The benchmark's two line shapes, the fragment lines and the edge shapes.
std::string test_log() {
  std::string text;
  bench::Random random(7);
  for (int i = 0; i < 150; ++i) bench::append_log_line(random, text);
  for (int i = 0; i < 150; ++i) bench::append_mixed_line(random, text);
  text += fragment_lines(3000, 11);
  // A line longer than any small piece, a reader far out on it, CR LF that
  // pieces may part, a line of the marker alone, and no final line end.
  text += "x (0500@032830/0000/1F57/8D:" + std::string(300, 'A') +
          "): found (1 ms) by far_" + std::string(200, 'r') + " (P)\r\n";
  text += "@\n\r\n(0500@0/0/BEEF/ by last (";
  return text;
}

TEST(ReferenceScan, EveryLinePassAndPieceSizeGivesTheDefinition) {
  const std::string text = test_log();
  for (const bool dreambox_mode : {false, true}) {
    const ReferenceScan expected = reference_scan(text, dreambox_mode);
    ASSERT_GT(expected.entries.size(), 300u);
    for (const LinePassVariant& variant : line_pass_variants()) {
      for (const size_t piece_size :
           {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{31}, size_t{63},
            size_t{64}, size_t{65}, size_t{127}, size_t{500}, kPieceSize}) {
        SCOPED_TRACE(std::string(variant.name) + ", pieces of " +
                     std::to_string(piece_size) +
                     (dreambox_mode ? ", old layout" : ""));
        const ReferenceScan scanned = reference_form(
            scan_log_text_with(text, dreambox_mode, /*with_ca_entries=*/true,
                               variant.pass, piece_size));
        ASSERT_EQ(scanned.entries.size(), expected.entries.size());
        for (size_t i = 0; i < expected.entries.size(); ++i) {
          ASSERT_EQ(scanned.entries[i], expected.entries[i]) << "entry " << i;
        }
        ASSERT_TRUE(scanned.ca_entries == expected.ca_entries);
      }
    }
  }
}

TEST(ReferenceScan, ReadsOfEverySizeGiveTheDefinition) {
  const std::string text = test_log();
  ScopedTempDir dir;
  const std::string path = dir.write("log.txt", text);
  const ReferenceScan expected = reference_scan(text, false);
  for (const size_t read_size :
       {size_t{1}, size_t{7}, size_t{64}, size_t{4096}, kReadSize}) {
    SCOPED_TRACE(read_size);
    EXPECT_TRUE(reference_form(scan_log_with(
                    path, false, true, fastest_line_pass(), 13, read_size)) ==
                expected);
  }
}

}  // namespace
}  // namespace core
