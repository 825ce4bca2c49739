// SPDX-License-Identifier: MIT
// Looking a log's SID up in a page's map.

#ifndef PELMORA_CORE_PAGE_SID_MAP_H_
#define PELMORA_CORE_PAGE_SID_MAP_H_

#include <cstdint>
#include <string_view>

#include "processing.h"

namespace core {

// The channel "sid_map" names "sid" with (by its decimal form), or "" when
// it names none or an empty one.
std::string_view channel_of(const SidMap& sid_map, uint16_t sid);

}  // namespace core

#endif  // PELMORA_CORE_PAGE_SID_MAP_H_
