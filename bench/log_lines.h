// SPDX-License-Identifier: MIT
// The lines of the benchmark logs, also the tests' inputs: a tidy card server
// log and the many shapes logs take in the field, the same for the same seed.

#ifndef PELMORA_BENCH_LOG_LINES_H_
#define PELMORA_BENCH_LOG_LINES_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace bench {

class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed * 2654435761u + 1) {}
  uint64_t next() {  // xorshift64*
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 2685821657736338717ull;
  }
  size_t below(size_t n) { return next() % n; }

 private:
  uint64_t state_;
};

// Appends one line of a tidy log, line end included.
void append_log_line(Random& random, std::string& line);

// Appends one line of a log of the shapes met in the field, line end
// included.
void append_mixed_line(Random& random, std::string& line);

// The SID of the "i"th channel, as the page names it.
uint16_t sid_of(size_t i);

// A channel name of the logs' and the page's, picked at random.
const char* channel_name(Random& random);

inline constexpr size_t kDistinctSids = 400;

}  // namespace bench

#endif  // PELMORA_BENCH_LOG_LINES_H_
