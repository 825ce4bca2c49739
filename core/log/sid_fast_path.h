// SPDX-License-Identifier: MIT
// The SID group in the widths the card server writes, found without a
// branch a digit: the scanner's path for nearly every line.

#ifndef PELMORA_CORE_LOG_SID_FAST_PATH_H_
#define PELMORA_CORE_LOG_SID_FAST_PATH_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "base/bits.h"
#include "base/text.h"

namespace core {

// A SID group of a line: see find_sid.
struct SidToken {
  uint16_t sid;
  std::string_view caid;
  std::string_view provid;
  size_t end;  // just after the match
};

// The character every SID group of the layout holds, after its CAID: "@",
// or "&" in the old layout of "dreambox_mode".
inline char sid_marker(bool dreambox_mode) { return dreambox_mode ? '&' : '@'; }

namespace usual_sid {

// What 16 bytes must hold, as two ranges each lane's byte may fall in, the
// other once "set" is ORed into it: for a hex digit "0"-"9", or "a"-"f"
// with 0x20 set; for any other byte, that byte alone. "span" is a range's
// last byte less its first.
struct Window {
  Bytes16 set, first, span, other_first, other_span;
};

// A SID group of the usual widths, "h" standing for any hex digit, as its
// first 16 bytes and its last 16, which overlap.
struct Shape {
  size_t length;
  Window first, last;
};

template <typename Lane, size_t... kLane>
constexpr Bytes16 lanes_of(const char* text, Lane lane,
                           std::index_sequence<kLane...>) {
  return Bytes16{lane(text[kLane])...};
}

constexpr Window window_of(const char* text) {
  constexpr auto kLanes = std::make_index_sequence<16>{};
  const auto lanes = [&](uint8_t digit, auto other) {
    return lanes_of(
        text, [&](char c) -> uint8_t { return c == 'h' ? digit : other(c); },
        kLanes);
  };
  const auto byte = [](char c) { return static_cast<uint8_t>(c); };
  const auto none = [](char) -> uint8_t { return 0; };
  return {lanes(0x20, none), lanes('0', byte), lanes(9, none), lanes('a', byte),
          lanes(5, none)};
}

template <size_t kSize>
constexpr Shape shape_of(const char (&text)[kSize]) {
  static_assert(kSize - 1 >= 16 && kSize - 1 <= 32);
  return {kSize - 1, window_of(text), window_of(text + kSize - 1 - 16)};
}

// All ones in the lanes of the 16 bytes at "p" that fit "window".
inline Bytes16 fitting_lanes(const char* p, const Window& window) {
  const Bytes16 v = load_bytes16(p);
  return (Bytes16)(v - window.first <= window.span) |
         (Bytes16)((v | window.set) - window.other_first <= window.other_span);
}

// Whether "line" holds "shape" at "at".
inline bool has_shape(std::string_view line, size_t at, const Shape& shape) {
  if (line.size() - at < shape.length) return false;
  const char* p = line.data() + at;
  const Bytes16 fit = fitting_lanes(p, shape.first) &
                      fitting_lanes(p + shape.length - 16, shape.last);
  uint64_t halves[2];
  std::memcpy(halves, &fit, sizeof halves);
  return (halves[0] & halves[1]) == ~uint64_t{0};
}

// The value of the four hex digits at "p".
inline uint16_t sid_value(const char* p) {
  if constexpr (std::endian::native == std::endian::little) {
    uint32_t x;  // the first digit in the low byte
    std::memcpy(&x, p, sizeof x);
    // A digit's value is its low four bits, and nine more for a letter,
    // which has bit 6 set.
    x = (x & 0x0F0F0F0F) + 9 * ((x >> 6) & 0x01010101);
    // The first two values in the low byte, the last two in the third.
    x = (x << 4 | x >> 8) & 0x00FF00FF;
    return static_cast<uint16_t>((x & 0xFF) << 8 | x >> 16);
  }
  return static_cast<uint16_t>(
      hex_digit_value(p[0]) << 12 | hex_digit_value(p[1]) << 8 |
      hex_digit_value(p[2]) << 4 | hex_digit_value(p[3]));
}

}  // namespace usual_sid

// find_sid where "at" holds the marker and the card server's usual widths
// follow, four CAID digits and six PROVID digits; none otherwise. Checked in
// one go, as its first sixteen bytes and its last sixteen, and inline: this
// is nearly every line.
inline std::optional<SidToken> find_usual_sid(std::string_view line,
                                              bool dreambox_mode, size_t at) {
  static constexpr usual_sid::Shape kCurrent =
      usual_sid::shape_of("(hhhh@hhhhhh/hhhh/hhhh/");
  static constexpr usual_sid::Shape kOld =
      usual_sid::shape_of("(hhhh&hhhhhh/hhhh/");
  if (at < 5 || at >= line.size() || line[at] != sid_marker(dreambox_mode) ||
      !usual_sid::has_shape(line, at - 5, dreambox_mode ? kOld : kCurrent)) {
    return std::nullopt;
  }
  // The shape holds these bytes, so the views need no bounds checks.
  const char* marker = line.data() + at;
  const size_t sid_at = at + (dreambox_mode ? 8 : 13);
  return SidToken{usual_sid::sid_value(line.data() + sid_at),
                  std::string_view(marker - 4, 4),
                  std::string_view(marker + 1, 6), sid_at + 5};
}

}  // namespace core

#endif  // PELMORA_CORE_LOG_SID_FAST_PATH_H_
