// SPDX-License-Identifier: MIT
// The log scanner with a chosen line pass, so that the tests and the fuzzer
// run it on every variant this machine has, not only the fastest.

#ifndef PELMORA_CORE_LOG_SCAN_H_
#define PELMORA_CORE_LOG_SCAN_H_

#include <string_view>

#include "log/line_pass.h"
#include "processing.h"

namespace core {

// scan_log_text with "pass" as the line pass.
LogScan scan_log_text_with(std::string_view text, bool dreambox_mode,
                           bool with_ca_entries, LinePass pass);

}  // namespace core

#endif  // PELMORA_CORE_LOG_SCAN_H_
