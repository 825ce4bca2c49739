// SPDX-License-Identifier: MIT
// The CA systems a log's CAIDs belong to, and whether a page's words for a
// row's encryption name one.

#ifndef PELMORA_CORE_PAGE_CA_SYSTEMS_H_
#define PELMORA_CORE_PAGE_CA_SYSTEMS_H_

#include <cstdint>
#include <optional>
#include <string_view>

namespace core {

// A CA system by its index in the table of ca_systems.cc.
using CaSystem = uint8_t;

// The system whose range of CA_system_ids holds "caid", or none.
std::optional<CaSystem> ca_system_of(uint16_t caid);

// Whether "text", a page's name of a row's encryption ("Irdeto 2",
// "Mediaguard 3", "VideoGuard"), names "system": it starts, in any case, with
// one of the system's words, and no letter follows that word.
bool names_ca_system(std::string_view text, CaSystem system);

}  // namespace core

#endif  // PELMORA_CORE_PAGE_CA_SYSTEMS_H_
