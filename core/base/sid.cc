// SPDX-License-Identifier: MIT
// sid_hex: a SID's four-digit form, as the log and every output write it.

#include <string>

#include "processing.h"

namespace core {

std::string sid_hex(uint16_t sid) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[sid >> 12], kDigits[(sid >> 8) & 0xF],
          kDigits[(sid >> 4) & 0xF], kDigits[sid & 0xF]};
}

}  // namespace core
