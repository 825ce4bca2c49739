// SPDX-License-Identifier: MIT
// channel_of: a log's SID looked up in a page's map.

#include <string>

#include "processing.h"

namespace core {

std::string_view channel_of(const SidMap& sid_map, uint16_t sid) {
  const auto found = sid_map.find(std::to_string(sid));
  return found == sid_map.end() ? std::string_view() : found->second;
}

}  // namespace core
