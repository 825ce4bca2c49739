// SPDX-License-Identifier: MIT
// Named bit operations, and eight bytes of text tested at once as one
// little-endian word ("SWAR"): the idioms the fast paths share, written once.

#ifndef PELMORA_CORE_BASE_BITS_H_
#define PELMORA_CORE_BASE_BITS_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace core {

static_assert(std::endian::native == std::endian::little,
              "words of text are read as little-endian bytes");

// The index of the lowest set bit of "bits" (not 0).
inline int lowest_bit(uint64_t bits) { return std::countr_zero(bits); }

// A mask of the "n" lowest bits (0 to 64).
inline uint64_t bits_below(unsigned n) {
  return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
}

// The bits of "bits" from bit "n" (0 to 64) on.
inline uint64_t bits_from(uint64_t bits, size_t n) {
  return bits & ~bits_below(static_cast<unsigned>(n));
}

// The lowest set bit of "bits" alone, or 0.
inline uint64_t lowest_bit_alone(uint64_t bits) { return bits & -bits; }

// Whether "bits" has at most one bit set.
inline bool at_most_one_bit(uint64_t bits) { return (bits & (bits - 1)) == 0; }

// The top "bits" bits of "key" mixed by one multiplication (Fibonacci
// hashing): the one hash of the caches and tables of the scanners.
inline size_t hash_bits(uint64_t key, int bits) {
  return static_cast<size_t>((key * 0x9E3779B97F4A7C15u) >> (64 - bits));
}

// The eight bytes at "p" as one word, the first byte lowest.
inline uint64_t load_word(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

inline constexpr uint64_t kEachByte = 0x0101010101010101u;
inline constexpr uint64_t kByteHighBits = 0x8080808080808080u;

// The high bit of each byte of "word" below "n" (1 to 128). Exact up to the
// lowest marked byte, the first such byte; bytes above it may be marked
// falsely, so that only the lowest mark may be used.
inline uint64_t bytes_below(uint64_t word, uint8_t n) {
  return (word - kEachByte * n) & ~word & kByteHighBits;
}

// The high bit of each byte of "word" above "n" (below 0x7F), exact as
// bytes_below: a byte from 0x80 up is marked by its own high bit.
inline uint64_t bytes_above(uint64_t word, uint8_t n) {
  return ((word + kEachByte * (0x7F - n)) | word) & kByteHighBits;
}

// The high bit of each byte of "word" equal to "c", exact as bytes_below.
inline uint64_t bytes_equal(uint64_t word, char c) {
  return bytes_below(word ^ (kEachByte * static_cast<uint8_t>(c)), 1);
}

// The high bit of each byte of "word" outside ASCII; exact in every byte.
inline uint64_t bytes_outside_ascii(uint64_t word) {
  return word & kByteHighBits;
}

// The index of the byte holding the lowest mark of "marks" (not 0).
inline size_t lowest_marked_byte(uint64_t marks) {
  return static_cast<size_t>(lowest_bit(marks)) / 8;
}

// The first "c" in "s" at or after "from", or npos. Eight bytes at a time
// and inline: for the few dozen bytes it looks at, a call to memchr costs
// more than the search.
inline size_t find_byte(std::string_view s, size_t from, char c) {
  for (; s.size() - from >= 8; from += 8) {
    const uint64_t marks = bytes_equal(load_word(s.data() + from), c);
    if (marks != 0) return from + lowest_marked_byte(marks);
  }
  for (; from < s.size(); ++from) {
    if (s[from] == c) return from;
  }
  return std::string_view::npos;
}

// Sixteen bytes, compared lane by lane; GCC and Clang make SSE2 or NEON
// code of it. A comparison gives 0xFF in each lane where it holds, 0 where
// it does not.
typedef uint8_t Bytes16 __attribute__((vector_size(16)));

inline Bytes16 load_bytes16(const char* p) {
  Bytes16 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Bit i set where lane i of "lanes" (each 0 or 0xFF) is set.
inline uint64_t lane_bits(Bytes16 lanes) {
#ifdef __SSE2__
  return static_cast<uint16_t>(
      _mm_movemask_epi8(reinterpret_cast<__m128i>(lanes)));
#else
  // Each half's high bits moved down to bit 8k of byte k, then gathered into
  // the top byte by one multiplication: byte k lands on bit 56 + k, and no
  // two products share a bit, so nothing carries.
  uint64_t halves[2];
  std::memcpy(halves, &lanes, sizeof halves);
  const auto gather = [](uint64_t half) {
    return (((half & kByteHighBits) >> 7) * 0x0102040810204080u) >> 56;
  };
  return gather(halves[0]) | gather(halves[1]) << 8;
#endif
}

}  // namespace core

#endif  // PELMORA_CORE_BASE_BITS_H_
