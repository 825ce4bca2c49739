// SPDX-License-Identifier: MIT
// The line pass in its variants: a plain byte loop, and blocks of 16 or 32
// bytes where the processor has SSE2 or AVX2.

#include "line_pass.h"

#include <bit>
#include <cstdint>

#ifdef __SSE2__
#include <immintrin.h>
#endif

#include "platform.h"

namespace core {

namespace {

// Finds the first line end, marker and byte outside ASCII in a single walk over the text. One
// template holds the logic, and a block type gives it a width and a way to turn that many bytes
// into bit masks. Whole blocks go first, then a byte loop takes the tail, and both stop at the
// first LF or CR. The instances are listed from narrowest to widest, and the fastest is picked by
// taking the last, so the order of the list matters.
constexpr size_t kNone = std::string_view::npos;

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
  // A block is loaded only when all its bytes lie within the text, so nothing past its end is
  // read.
  for (; text.size() - offset >= Blocks::kSize; offset += Blocks::kSize) {
    const BlockMasks block = Blocks::masks(text.data() + offset, marker);
    // Keeps only the bits below the lowest line end, so that a marker on the next line in the same
    // block is not counted. With ends at bytes 3 and 5, 0b101000 gives 0b1000, less one 0b0111:
    // bytes 0 to 2.
    const uint32_t before_end =
        block.ends != 0 ? (block.ends & -block.ends) - 1 : ~uint32_t{0};
    const uint32_t marks = block.marks & before_end;
    const uint32_t highs = block.highs & before_end;
    if (first_marker == kNone && marks != 0) {
      first_marker = offset + std::countr_zero(marks);
    }
    if (first_high == kNone && highs != 0) {
      first_high = offset + std::countr_zero(highs);
    }
    if (block.ends != 0) {
      return {offset + std::countr_zero(block.ends), first_marker, first_high};
    }
  }
  for (; offset < text.size(); ++offset) {
    const char c = text[offset];
    if (c == '\n' || c == '\r') break;
    if (first_marker == kNone && c == marker) first_marker = offset;
    // The cast matters where char is signed: there a high byte is negative and would never reach
    // 0x80.
    if (first_high == kNone && static_cast<unsigned char>(c) >= 0x80) {
      first_high = offset;
    }
  }
  return {offset, first_marker, first_high};
}

// No block is ever whole: the byte loop does it all.
struct ByteBlocks {
  static constexpr size_t kSize = SIZE_MAX;
  static BlockMasks masks(const char*, char) { return {}; }
};

#ifdef __SSE2__
struct Sse2Blocks {
  static constexpr size_t kSize = 16;
  static BlockMasks masks(const char* p, char marker) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto mask = [](__m128i m) {
      return static_cast<uint32_t>(_mm_movemask_epi8(m)) & 0xFFFF;
    };
    // The movemask takes the top bit of each byte, so "v" itself, uncompared, gives the high
    // bytes.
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

#endif

LineShape measure_line_plain(std::string_view text, char marker) {
  return measure_line_by<ByteBlocks>(text, marker);
}

#ifdef __SSE2__
LineShape measure_line_sse2(std::string_view text, char marker) {
  return measure_line_by<Sse2Blocks>(text, marker);
}

// Must run only where the processor has AVX2. The target is repeated here because the template is
// inlined into this function.
[[gnu::target("avx2")]] LineShape measure_line_avx2(std::string_view text,
                                                    char marker) {
  return measure_line_by<Avx2Blocks>(text, marker);
}
#endif

}  // namespace

std::vector<LinePassVariant> line_pass_variants() {
  std::vector<LinePassVariant> variants = {{"plain", &measure_line_plain}};
#ifdef __SSE2__
  variants.push_back({"sse2", &measure_line_sse2});
  // SSE2 is settled when compiling, AVX2 only by asking the processor at run time.
  if (cpu_has_avx2()) variants.push_back({"avx2", &measure_line_avx2});
#endif
  return variants;
}

LinePass fastest_line_pass() {
  static const LinePass fastest = line_pass_variants().back().pass;
  return fastest;
}

}  // namespace core
