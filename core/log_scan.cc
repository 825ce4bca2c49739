// SPDX-License-Identifier: MIT
// parse_log_file: streams the log and keeps the lines that carry a SID.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#ifdef __SSE2__
#include <immintrin.h>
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

// Bit i of each mask tells of byte i of a block: a line end, the marker, a
// byte outside ASCII.
struct BlockMasks {
  uint32_t ends, marks, highs;
};

template <typename Blocks>
[[gnu::always_inline]] inline LineShape measure_line_by(std::string_view text,
                                                        char marker) {
  size_t offset = 0;
  size_t first_marker = kNone, first_high = kNone;
  for (; text.size() - offset >= Blocks::kSize; offset += Blocks::kSize) {
    const BlockMasks block = Blocks::masks(text.data() + offset, marker);
    const uint32_t before_end =
        block.ends != 0 ? (block.ends & -block.ends) - 1 : ~uint32_t{0};
    const uint32_t marks = block.marks & before_end;
    const uint32_t highs = block.highs & before_end;
    if (first_marker == kNone && marks != 0) {
      first_marker = offset + __builtin_ctz(marks);
    }
    if (first_high == kNone && highs != 0) {
      first_high = offset + __builtin_ctz(highs);
    }
    if (block.ends != 0) {
      return {offset + __builtin_ctz(block.ends), first_marker, first_high};
    }
  }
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

#ifdef __SSE2__
struct Sse2Blocks {
  static constexpr size_t kSize = 16;
  static BlockMasks masks(const char* p, char marker) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto mask = [](__m128i m) {
      return static_cast<uint32_t>(_mm_movemask_epi8(m)) & 0xFFFF;
    };
    return {mask(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')),
                              _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')))),
            mask(_mm_cmpeq_epi8(v, _mm_set1_epi8(marker))), mask(v)};
  }
};

// Twice the width where the processor has AVX2, chosen when the scan starts.
struct Avx2Blocks {
  static constexpr size_t kSize = 32;
  [[gnu::target("avx2")]] static BlockMasks masks(const char* p, char marker) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i ends =
        _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\n')),
                        _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\r')));
    const __m256i marks = _mm256_cmpeq_epi8(v, _mm256_set1_epi8(marker));
    return {static_cast<uint32_t>(_mm256_movemask_epi8(ends)),
            static_cast<uint32_t>(_mm256_movemask_epi8(marks)),
            static_cast<uint32_t>(_mm256_movemask_epi8(v))};
  }
};

[[gnu::target("avx2")]] LineShape measure_line_avx2(std::string_view text,
                                                    char marker) {
  return measure_line_by<Avx2Blocks>(text, marker);
}

LineShape measure_line_sse2(std::string_view text, char marker) {
  return measure_line_by<Sse2Blocks>(text, marker);
}

using MeasureLine = LineShape (*)(std::string_view, char);

MeasureLine fastest_measure_line() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? &measure_line_avx2
                                        : &measure_line_sse2;
}
#else
// No vector unit: no block is ever whole, and the plain loop does it all.
struct ByteBlocks {
  static constexpr size_t kSize = SIZE_MAX;
  static BlockMasks masks(const char*, char) { return {}; }
};

using MeasureLine = LineShape (*)(std::string_view, char);

MeasureLine fastest_measure_line() { return &measure_line_by<ByteBlocks>; }
#endif

// The value of the hex digits "digits" when it has at most "max_digits"
// significant ones.
std::optional<uint32_t> hex_value(std::string_view digits, size_t max_digits) {
  const size_t first = digits.find_first_not_of('0');
  if (first != std::string_view::npos && digits.size() - first > max_digits) {
    return std::nullopt;
  }
  uint32_t value = 0;
  for (char c : digits) value = value << 4 | hex_digit_value(c);
  return value;
}

class LogScanner {
 public:
  LogScanner(bool dreambox_mode, bool with_ca_entries)
      : dreambox_mode_(dreambox_mode),
        marker_(dreambox_mode ? '&' : '@'),
        ca_by_sid_(with_ca_entries ? size_t{1} << 16 : 0) {}

  // Scans every line of "text". LF and CR each end a line: CR LF then reads
  // as a line and an empty one, and an empty line never carries a SID.
  void scan(std::string_view text) {
    while (!text.empty()) {
      const LineShape shape = measure_line_(text, marker_);
      if (shape.first_marker != kNone) {
        scan_line(text.substr(0, shape.length), shape);
      }
      text.remove_prefix(std::min(shape.length + 1, text.size()));
    }
  }

  LogScan take() {
    LogScan scan{std::move(entries_), {}};
    for (size_t sid = 0; sid < ca_by_sid_.size(); ++sid) {
      if (!ca_by_sid_[sid].empty()) {
        scan.ca_entries.emplace(sid, std::move(ca_by_sid_[sid]));
      }
    }
    return scan;
  }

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
    const std::optional<SidToken> token =
        find_sid(line, dreambox_mode_, first_marker);
    if (!token) return;
    QuickReaderMatch reader = match_reader_quickly(line);
    if (!reader.decided) {
      if (!unicode_reader_) unicode_reader_.emplace();
      reader.name = unicode_reader_->match(line);
    }
    entries_.add(token->sid, reader.name ? trim(*reader.name)
                                         : std::string_view("UNKNOWN"));
    if (!ca_by_sid_.empty()) add_ca_entry(*token);
  }

  void add_ca_entry(const SidToken& token) {
    const std::optional<uint32_t> caid = hex_value(token.caid, 4);
    const std::optional<uint32_t> provid = hex_value(token.provid, 6);
    if (!caid || !provid) return;  // no place for it in a service file
    const CaEntry entry{static_cast<uint16_t>(*caid), *provid};
    std::vector<CaEntry>& seen = ca_by_sid_[token.sid];
    if (std::find(seen.begin(), seen.end(), entry) == seen.end()) {
      seen.push_back(entry);
    }
  }

  const bool dreambox_mode_;
  const char marker_;
  const MeasureLine measure_line_ = fastest_measure_line();
  // For the few lines the quick matcher leaves; compiled when one comes.
  std::optional<ReaderPattern> unicode_reader_;
  std::string cleaned_;  // reused, so that a line costs no allocation
  Entries entries_;
  std::vector<std::vector<CaEntry>> ca_by_sid_;  // empty unless asked for
};

// The end of the last complete line in "text", or 0 when there is none.
size_t complete_lines_length(std::string_view text) {
  for (size_t i = text.size(); i > 0; --i) {
    if (text[i - 1] == '\n' || text[i - 1] == '\r') return i;
  }
  return 0;
}

}  // namespace

LogScan scan_log_text(std::string_view text, bool dreambox_mode,
                      bool with_ca_entries) {
  LogScanner scanner(dreambox_mode, with_ca_entries);
  scanner.scan(text);
  return scanner.take();
}

LogScan scan_log(const std::optional<std::string>& path, bool dreambox_mode,
                 bool with_ca_entries) {
  InputFile file = path ? InputFile(*path) : InputFile::standard_input();
  LogScanner scanner(dreambox_mode, with_ca_entries);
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

Entries parse_log_text(std::string_view text, bool dreambox_mode) {
  return scan_log_text(text, dreambox_mode, /*with_ca_entries=*/false).entries;
}

Entries parse_log_file(const std::string& path, bool dreambox_mode) {
  return scan_log(path, dreambox_mode, /*with_ca_entries=*/false).entries;
}

}  // namespace core
