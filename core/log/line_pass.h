// SPDX-License-Identifier: MIT
// The one pass over every byte of the log. It splits the text into lines
// and keeps only those that hold the layout's marker, with where on each the
// scanner's patterns can start: the first marker, the first "by" and the
// first byte outside ASCII. A line without the marker costs this pass
// alone, and a line with it is never searched from its start again.

#ifndef PELMORA_CORE_LOG_LINE_PASS_H_
#define PELMORA_CORE_LOG_LINE_PASS_H_

#include <cstddef>
#include <string_view>
#include <vector>

namespace core {

// A line of the text that holds the marker. Positions count from the line's
// start; npos where the line has none.
struct MarkedLine {
  size_t start;            // in the text
  size_t length;           // up to the first LF or CR, or the end of the text
  size_t first_marker;     // always on the line
  size_t first_by;         // the first "by"
  size_t first_non_ascii;  // the first byte >= 0x80

  bool operator==(const MarkedLine&) const = default;
};

// Writes every line of "text" that holds "marker", in order, at the start
// of "lines", and returns how many. "lines" grows as needed and never
// shrinks, so that the room it has is reused. LF and CR each end a line.
// Every variant gives the same lines for the same text.
using LinePass = size_t (*)(std::string_view text, char marker,
                            std::vector<MarkedLine>& lines);

struct LinePassVariant {
  const char* name;  // "plain", "sse2", "avx2"
  LinePass pass;
};

// Every variant this build holds that this processor runs, the plain byte
// loop first; the last is the fastest.
std::vector<LinePassVariant> line_pass_variants();

// The last of line_pass_variants(), chosen once.
LinePass fastest_line_pass();

}  // namespace core

#endif  // PELMORA_CORE_LOG_LINE_PASS_H_
