// SPDX-License-Identifier: MIT
// The line pass in its variants: a plain byte loop, and blocks of 64 bytes
// read 16 or 32 at a time where the processor has SSE2 or AVX2.

#include "log/line_pass.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <type_traits>

#ifdef __SSE2__
#include <immintrin.h>
#endif

#include "base/bits.h"
#include "base/platform.h"

namespace core {

namespace {

constexpr size_t kNone = std::string_view::npos;

// Bit i of each mask tells of byte i of a block: a line end, the marker, the
// "b" of a "by", a byte outside ASCII.
struct BlockMasks {
  uint64_t ends, marks, bys, highs;
};

// The line the pass is on, kept as the text goes by, and the marked lines.
class LineCollector {
 public:
  explicit LineCollector(std::vector<MarkedLine>& lines) : lines_(lines) {}
  size_t count() const { return count_; }

  // Takes the bits of the block at "offset" that lie on the current line.
  [[gnu::always_inline]] void note(const BlockMasks& block, uint64_t on_line,
                                   size_t offset) {
    note_first(line_.first_marker, block.marks & on_line, offset);
    note_first(line_.first_by, block.bys & on_line, offset);
    note_first(line_.first_non_ascii, block.highs & on_line, offset);
  }

  // Takes byte "offset" of "text", which is on the current line.
  [[gnu::always_inline]] void note_byte(std::string_view text, size_t offset,
                                        char marker) {
    const char c = text[offset];
    const bool by =
        c == 'b' && offset + 1 < text.size() && text[offset + 1] == 'y';
    note_first(line_.first_marker, c == marker, offset);
    note_first(line_.first_by, by, offset);
    note_first(line_.first_non_ascii, static_cast<unsigned char>(c) >= 0x80,
               offset);
  }

  // The current line ends at "end"; the next one starts after it.
  [[gnu::always_inline]] void end_line(size_t end) {
    if (line_.first_marker != kNone) {
      // Field by field into room kept from piece to piece: quicker than
      // push_back for a record taken out of registers.
      if (count_ == room_) room_ = grow(lines_, count_);
      MarkedLine& out = lines_[count_++];
      out.start = line_.start;
      out.length = end - line_.start;
      out.first_marker = line_.first_marker - line_.start;
      out.first_by = from_line_start(line_.first_by);
      out.first_non_ascii = from_line_start(line_.first_non_ascii);
    }
    line_ = {end + 1, 0, kNone, kNone, kNone};
  }

 private:
  // Sets "first" from the lowest of "bits" unless it is set already, with
  // no branch to guess: an empty "bits" gives npos, which the minimum keeps
  // out. Counted from the text's start, a note needs no subtraction: the
  // line's end makes one for each first.
  [[gnu::always_inline]] static void note_first(size_t& first, uint64_t bits,
                                                size_t offset) {
    const size_t none = bits == 0 ? kNone : 0;
    first = std::min(first, (offset + std::countr_zero(bits)) | none);
  }

  // "first" from the text's start to the line's.
  size_t from_line_start(size_t first) const {
    return first == kNone ? kNone : first - line_.start;
  }

  // Static, so that the collector's fields can stay in registers.
  [[gnu::noinline]] static size_t grow(std::vector<MarkedLine>& lines,
                                       size_t count) {
    lines.resize(2 * count + 256);
    return lines.size();
  }

  std::vector<MarkedLine>& lines_;
  size_t count_ = 0;  // the marked lines at the start of "lines_"
  size_t room_ = lines_.size();
  MarkedLine line_{0, 0, kNone, kNone, kNone};
};

// Takes the block at "offset", whose masks are "block".
[[gnu::always_inline]] inline void collect_block(LineCollector& line,
                                                 const BlockMasks& block,
                                                 size_t offset) {
  // Most blocks lie inside a line, and most others end one.
  if (block.ends == 0) {
    line.note(block, ~uint64_t{0}, offset);
    return;
  }
  if (at_most_one_bit(block.ends)) {
    const uint64_t before_end = block.ends - 1;  // one bit: those below it
    line.note(block, before_end, offset);
    line.end_line(offset + lowest_bit(block.ends));
    line.note(block, ~(block.ends | before_end), offset);
    return;
  }
  uint64_t rest = ~uint64_t{0};  // the bits from the current line's start
  for (;;) {
    const uint64_t ends = block.ends & rest;
    const uint64_t end_bit = lowest_bit_alone(ends);
    line.note(block, rest & (end_bit - 1), offset);
    if (ends == 0) break;
    line.end_line(offset + lowest_bit(ends));
    rest &= ~(end_bit ^ (end_bit - 1));  // the bits after this line's end
  }
}

// The plain pass: no blocks, the byte loop does it all.
struct NoBlocks {};

template <typename Blocks>
[[gnu::always_inline]] inline size_t collect_lines_by(
    std::string_view text, char marker, std::vector<MarkedLine>& lines) {
  LineCollector line(lines);
  size_t offset = 0;
  if constexpr (!std::is_same_v<Blocks, NoBlocks>) {
    // A block reads the byte after it too, for the "y" of a "by" at its end.
    const size_t blocks_end =
        text.size() > Blocks::kSize ? text.size() - Blocks::kSize : 0;
    for (; offset < blocks_end; offset += Blocks::kSize) {
      collect_block(line, Blocks::masks(text.data() + offset, marker), offset);
    }
  }
  for (; offset < text.size(); ++offset) {
    if (text[offset] == '\n' || text[offset] == '\r') {
      line.end_line(offset);
    } else {
      line.note_byte(text, offset, marker);
    }
  }
  line.end_line(text.size());
  return line.count();
}

#ifdef __SSE2__
struct Sse2Blocks {
  static constexpr size_t kSize = 64;
  static BlockMasks masks(const char* p, char marker) {
    BlockMasks block{};
    for (int i = 0; i < 4; ++i) {
      const char* q = p + 16 * i;
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
      const __m128i next =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 1));
      const auto bits = [i](__m128i m) {
        return uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(m))}
               << (16 * i);
      };
      block.ends |= bits(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')),
                                      _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))));
      block.marks |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8(marker)));
      block.bys |=
          bits(_mm_and_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('b')),
                             _mm_cmpeq_epi8(next, _mm_set1_epi8('y'))));
      block.highs |= bits(v);
    }
    return block;
  }
};

// Twice the width where the processor has AVX2, chosen when the scan starts.
struct Avx2Blocks {
  static constexpr size_t kSize = 64;
  [[gnu::target("avx2")]] static BlockMasks masks(const char* p, char marker) {
    // A byte is a line end when it equals the entry of its low four bits:
    // LF and CR at theirs, 0xFF, which no byte below 0x80 equals, at the
    // others; a byte from 0x80 up looks up zero.
    const __m256i line_ends = _mm256_setr_epi8(
        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, '\n', -1, -1, '\r', -1, -1, -1,
        -1, -1, -1, -1, -1, -1, -1, -1, -1, '\n', -1, -1, '\r', -1, -1);
    BlockMasks block{};
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i v1 =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    block.highs = bits(v0) | bits(v1) << 32;
    for (int i = 0; i < 2; ++i) {
      const char* q = p + 32 * i;
      const __m256i v = i == 0 ? v0 : v1;
      const __m256i next =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 1));
      const int shift = 32 * i;
      block.ends |=
          bits(_mm256_cmpeq_epi8(_mm256_shuffle_epi8(line_ends, v), v))
          << shift;
      block.marks |= bits(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(marker)))
                     << shift;
      block.bys |=
          bits(_mm256_and_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('b')),
                                _mm256_cmpeq_epi8(next, _mm256_set1_epi8('y'))))
          << shift;
    }
    return block;
  }

 private:
  [[gnu::target("avx2")]] static uint64_t bits(__m256i m) {
    return static_cast<uint32_t>(_mm256_movemask_epi8(m));
  }
};
#endif

size_t collect_lines_plain(std::string_view text, char marker,
                           std::vector<MarkedLine>& lines) {
  return collect_lines_by<NoBlocks>(text, marker, lines);
}

#ifdef __SSE2__
size_t collect_lines_sse2(std::string_view text, char marker,
                          std::vector<MarkedLine>& lines) {
  return collect_lines_by<Sse2Blocks>(text, marker, lines);
}

[[gnu::target("avx2")]] size_t collect_lines_avx2(
    std::string_view text, char marker, std::vector<MarkedLine>& lines) {
  return collect_lines_by<Avx2Blocks>(text, marker, lines);
}
#endif

}  // namespace

std::vector<LinePassVariant> line_pass_variants() {
  std::vector<LinePassVariant> variants = {{"plain", &collect_lines_plain}};
#ifdef __SSE2__
  variants.push_back({"sse2", &collect_lines_sse2});
  if (cpu_has_avx2()) variants.push_back({"avx2", &collect_lines_avx2});
#endif
  return variants;
}

LinePass fastest_line_pass() {
  static const LinePass fastest = line_pass_variants().back().pass;
  return fastest;
}

}  // namespace core
