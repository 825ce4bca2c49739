// SPDX-License-Identifier: MIT
// parse_log_file: streams the log and keeps the lines that carry a SID.

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "input_file.h"
#include "log_patterns.h"
#include "processing.h"
#include "text.h"

namespace core {

namespace {

constexpr size_t kReadSize = 1 << 20;

constexpr size_t kNone = std::string_view::npos;

// What one pass over a line tells: where it ends, where the layout's marker
// character first occurs and where the first byte outside ASCII is (kNone
// when there is none). Most lines of a busy log carry no SID, so this pass is
// all they cost, and the others start where it found something.
struct LineShape {
  size_t length;
  size_t first_marker;
  size_t first_high;
};

LineShape measure_line(std::string_view text, char marker) {
  size_t offset = 0;
  size_t first_marker = kNone, first_high = kNone;
#ifdef __SSE2__
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i mark = _mm_set1_epi8(marker);
  for (; text.size() - offset >= 16; offset += 16) {
    const __m128i v =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + offset));
    const unsigned ends = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr))));
    const unsigned before_end = ends != 0 ? (ends & -ends) - 1 : 0xFFFF;
    const unsigned marks =
        before_end &
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, mark)));
    const unsigned highs =
        before_end & static_cast<unsigned>(_mm_movemask_epi8(v));
    if (first_marker == kNone && marks != 0) {
      first_marker = offset + __builtin_ctz(marks);
    }
    if (first_high == kNone && highs != 0) {
      first_high = offset + __builtin_ctz(highs);
    }
    if (ends != 0)
      return {offset + __builtin_ctz(ends), first_marker, first_high};
  }
#endif
  for (; offset < text.size(); ++offset) {
    const char c = text[offset];
    if (c == '\n' || c == '\r') break;
    if (first_marker == kNone && c == marker) first_marker = offset;
    if (first_high == kNone && static_cast<unsigned char>(c) >= 0x80) {
      first_high = offset;
    }
  }
  return {offset, first_marker, first_high};
}

class LogScanner {
 public:
  explicit LogScanner(bool dreambox_mode)
      : dreambox_mode_(dreambox_mode), marker_(dreambox_mode ? '&' : '@') {}

  // Scans every line of "text". LF and CR each end a line: CR LF then reads
  // as a line and an empty one, and an empty line never carries a SID.
  void scan(std::string_view text) {
    while (!text.empty()) {
      const LineShape shape = measure_line(text, marker_);
      if (shape.first_marker != kNone) {
        scan_line(text.substr(0, shape.length), shape);
      }
      text.remove_prefix(std::min(shape.length + 1, text.size()));
    }
  }

  Entries take() { return std::move(entries_); }

 private:
  void scan_line(std::string_view line, const LineShape& shape) {
    size_t first_marker = shape.first_marker;
    if (shape.first_high != kNone &&
        !is_valid_utf8(line.substr(shape.first_high))) {
      cleaned_.clear();
      append_valid_utf8(line, cleaned_);
      line = cleaned_;
      first_marker = line.find(marker_);  // dropped bytes moved it
    }
    const std::optional<uint16_t> sid =
        find_sid(line, dreambox_mode_, first_marker);
    if (!sid) return;
    QuickReaderMatch reader = match_reader_quickly(line);
    if (!reader.decided) reader.name = unicode_reader_.match(line);
    entries_.add(
        *sid, reader.name ? trim(*reader.name) : std::string_view("UNKNOWN"));
  }

  const bool dreambox_mode_;
  const char marker_;
  ReaderPattern unicode_reader_;  // for the few lines the quick one leaves
  std::string cleaned_;           // reused, so that a line costs no allocation
  Entries entries_;
};

// The end of the last complete line in "text", or 0 when there is none.
size_t complete_lines_length(std::string_view text) {
  for (size_t i = text.size(); i > 0; --i) {
    if (text[i - 1] == '\n' || text[i - 1] == '\r') return i;
  }
  return 0;
}

}  // namespace

Entries parse_log_text(std::string_view text, bool dreambox_mode) {
  LogScanner scanner(dreambox_mode);
  scanner.scan(text);
  return scanner.take();
}

Entries parse_log_file(const std::string& path, bool dreambox_mode) {
  InputFile file(path);
  LogScanner scanner(dreambox_mode);
  std::vector<char> buffer(kReadSize);
  size_t filled = 0;  // bytes in "buffer"; none of them ends a line
  for (;;) {
    if (buffer.size() - filled < kReadSize / 2) {
      buffer.resize(buffer.size() * 2);  // a line longer than the buffer
    }
    const size_t n = file.read(buffer.data() + filled, buffer.size() - filled);
    if (n == 0) break;
    const size_t complete = complete_lines_length({buffer.data() + filled, n});
    if (complete == 0) {
      filled += n;
      continue;
    }
    scanner.scan({buffer.data(), filled + complete});
    std::memmove(buffer.data(), buffer.data() + filled + complete,
                 n - complete);
    filled = n - complete;
  }
  scanner.scan({buffer.data(), filled});
  return scanner.take();
}

}  // namespace core
