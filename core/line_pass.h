// SPDX-License-Identifier: MIT
// The one pass over every byte of the log: where a line ends, where the
// layout's marker first occurs on it and where its first byte outside ASCII
// is. Most lines of a busy log carry no SID, so this pass is all they cost.

#ifndef PELMORA_CORE_LINE_PASS_H_
#define PELMORA_CORE_LINE_PASS_H_

#include <cstddef>
#include <string_view>
#include <vector>

namespace core {

struct LineShape {
  size_t length;        // up to the first LF or CR, or the whole text
  size_t first_marker;  // before "length", or npos
  size_t first_high;    // the first byte >= 0x80 before "length", or npos

  bool operator==(const LineShape&) const = default;
};

// Measures the first line of "text" for "marker"; every variant gives the
// same shape for the same text.
using LinePass = LineShape (*)(std::string_view text, char marker);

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

#endif  // PELMORA_CORE_LINE_PASS_H_
