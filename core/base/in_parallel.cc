// SPDX-License-Identifier: MIT
// in_parallel and write_in_pieces.

#include "base/in_parallel.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <vector>

namespace core {

void in_parallel(size_t count, size_t threads,
                 const std::function<void(size_t)>& run) {
  std::atomic<size_t> next{0};
  const auto take_pieces = [&] {
    for (size_t i; (i = next.fetch_add(1)) < count;) run(i);
  };
  std::vector<std::future<void>> helpers;
  for (size_t t = 1; t < std::min(threads, count); ++t) {
    helpers.push_back(std::async(std::launch::async, take_pieces));
  }
  std::exception_ptr failure;
  try {
    take_pieces();
  } catch (...) {
    failure = std::current_exception();
    next = count;  // the helpers take no more
  }
  for (std::future<void>& helper : helpers) {
    try {
      helper.get();
    } catch (...) {
      if (!failure) failure = std::current_exception();
      next = count;
    }
  }
  if (failure) std::rethrow_exception(failure);
}

void write_in_pieces(size_t count, size_t threads,
                     const std::function<void(size_t, std::string&)>& make,
                     OutputSink& out) {
  // A few pieces a thread, so that a thread that finds its pieces short
  // takes another rather than wait for the round's end.
  constexpr size_t kPiecesPerThread = 4;
  const size_t round = std::max<size_t>(1, threads) * kPiecesPerThread;
  std::vector<std::string> texts(std::min(count, round));
  for (size_t start = 0; start < count; start += round) {
    const size_t pieces = std::min(round, count - start);
    in_parallel(pieces, threads, [&](size_t i) {
      texts[i].clear();
      make(start + i, texts[i]);
    });
    for (size_t i = 0; i < pieces; ++i) out.write(texts[i]);
  }
}

}  // namespace core
