// SPDX-License-Identifier: MIT
// in_parallel and write_in_pieces.

#include "base/in_parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/helpers.h"

namespace core {

namespace {

// The helpers in_parallel shares its pieces out to: started at its first
// call and kept, since a run makes several calls (the timeline's bins,
// then its table's widths and text), and starting seven threads costs a
// call some 0.3 ms. A call made while another holds them (from another
// thread) starts helpers of its own.
struct SharedHelpers {
  std::mutex in_use;
  std::unique_ptr<Helpers> helpers;
};

SharedHelpers& shared_helpers() {
  static SharedHelpers shared;
  return shared;
}

}  // namespace

void in_parallel(size_t count, size_t threads,
                 const std::function<void(size_t)>& run) {
  const size_t wanted = std::min(threads, count);
  std::atomic<size_t> next{0};
  const std::function<void(size_t)> take_pieces = [&](size_t thread) {
    if (thread >= wanted) return;  // a helper beyond those wanted
    for (size_t i; (i = next.fetch_add(1)) < count;) run(i);
  };
  if (wanted <= 1) {
    take_pieces(0);
    return;
  }
  SharedHelpers& shared = shared_helpers();
  std::unique_lock<std::mutex> shared_lock(shared.in_use, std::try_to_lock);
  std::optional<Helpers> own;
  Helpers* helpers;
  if (shared_lock) {
    if (!shared.helpers || shared.helpers->count() < wanted - 1) {
      shared.helpers.reset();
      shared.helpers = std::make_unique<Helpers>(wanted - 1);
    }
    helpers = shared.helpers.get();
  } else {
    helpers = &own.emplace(wanted - 1);
  }
  helpers->start(take_pieces);
  std::exception_ptr failure;
  try {
    take_pieces(0);
  } catch (...) {
    failure = std::current_exception();
    next = count;  // the helpers take no more
  }
  // Waits for every helper, and takes a helper's failure, which the
  // shared helpers must not keep for the next call.
  try {
    helpers->finish();
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  if (failure) std::rethrow_exception(failure);
}

void write_in_pieces(size_t count, size_t threads,
                     const std::function<void(size_t, std::string&)>& make,
                     OutputSink& out) {
  // A few pieces a thread, so that a thread that finds its pieces short
  // takes another rather than wait for the round's end.
  constexpr size_t kPiecesPerThread = 2;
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
