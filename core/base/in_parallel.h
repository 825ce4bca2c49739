// SPDX-License-Identifier: MIT
// Work cut into pieces and shared out to threads: each piece's result made
// on whichever thread takes it, and texts written in their order.

#ifndef PELMORA_CORE_BASE_IN_PARALLEL_H_
#define PELMORA_CORE_BASE_IN_PARALLEL_H_

#include <cstddef>
#include <functional>
#include <string>

#include "processing.h"

namespace core {

// Calls run(i) for each i below "count", on up to "threads" threads (this
// one among them, the others helpers kept from call to call), and returns
// once every call has; the first failure is thrown once every thread has
// stopped.
void in_parallel(size_t count, size_t threads,
                 const std::function<void(size_t)>& run);

// Writes the texts of "count" pieces to "out" in their order, each made by
// make(i, text) into an empty "text" on up to "threads" threads, a round
// of a few pieces a thread at a time, so that only a round's texts are
// held at once.
void write_in_pieces(size_t count, size_t threads,
                     const std::function<void(size_t, std::string&)>& make,
                     OutputSink& out);

}  // namespace core

#endif  // PELMORA_CORE_BASE_IN_PARALLEL_H_
