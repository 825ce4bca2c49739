// SPDX-License-Identifier: MIT
// The log scanner with a chosen line pass, so that the tests and the fuzzer
// run it on every variant this machine has, not only the fastest.

#ifndef PELMORA_CORE_LOG_SCAN_H_
#define PELMORA_CORE_LOG_SCAN_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "log/line_pass.h"
#include "log/pieces.h"
#include "processing.h"

namespace core {

// scan_log_text with "pass" as the line pass and pieces of "piece_size"
// bytes (kPieceSize), settable so that small inputs cross pieces.
LogScan scan_log_text_with(std::string_view text, bool dreambox_mode,
                           bool with_ca_entries, LinePass pass,
                           size_t piece_size);

// scan_log likewise, reading "read_size" bytes (kReadSize) at a time.
LogScan scan_log_with(const std::optional<std::string>& path,
                      bool dreambox_mode, bool with_ca_entries, LinePass pass,
                      size_t piece_size, size_t read_size);

}  // namespace core

#endif  // PELMORA_CORE_LOG_SCAN_H_
