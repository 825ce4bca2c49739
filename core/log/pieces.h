// SPDX-License-Identifier: MIT
// How a scanner takes a log: streamed in reads, each cut into pieces of
// whole lines small enough that a piece's marked lines stay in the cache.

#ifndef PELMORA_CORE_LOG_PIECES_H_
#define PELMORA_CORE_LOG_PIECES_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace core {

inline constexpr size_t kPieceSize = 1 << 16;
inline constexpr size_t kReadSize = 1 << 20;

// The end of the last complete line in "text", or 0 when there is none.
size_t complete_lines_length(std::string_view text);

// The length of the complete lines in the first kPieceSize bytes of "text",
// or of its first line when that is longer.
size_t piece_length(std::string_view text);

// Calls "scan" with the lines of the log at "path" (standard input when
// std::nullopt), a read's complete lines at a time and the rest last, never
// holding the whole log. Throws Failure as scan_log.
void stream_log(const std::optional<std::string>& path,
                const std::function<void(std::string_view)>& scan);

}  // namespace core

#endif  // PELMORA_CORE_LOG_PIECES_H_
