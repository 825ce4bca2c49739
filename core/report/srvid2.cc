// SPDX-License-Identifier: MIT
// format_srvid2: the card server's own service file, of the SIDs it served.

#include <cstdio>
#include <string>

#include "processing.h"
#include "report/file_header.h"
#include "report/resolved_sids.h"

namespace core {

namespace {

std::string ca_list(const std::vector<CaEntry>& ca_entries) {
  std::string list;
  for (const CaEntry& ca : ca_entries) {
    char text[16];
    if (ca.provid == 0) {
      std::snprintf(text, sizeof text, "%04X", ca.caid);
    } else {
      std::snprintf(text, sizeof text, "%04X@%06X", ca.caid, ca.provid);
    }
    if (!list.empty()) list += ',';
    list += text;
  }
  return list;
}

}  // namespace

Document format_srvid2(const LogScan& scan, const SidMap& sid_map,
                       std::string_view writer, std::string_view log_name,
                       std::string_view page_name) {
  std::string services;
  size_t count = 0;
  for (const auto& [sid, ca_entries] : scan.ca_entries) {
    const std::string_view channel = channel_of(sid_map, sid);
    if (channel.empty()) continue;
    std::string name(channel);
    for (char& c : name) {
      if (c == '|') c = '/';  // the field separator
    }
    services += sid_hex(sid) + ":" + ca_list(ca_entries) + "|" + name + "|||\n";
    ++count;
  }
  std::string text = file_header("oscam.srvid2", writer, {log_name, page_name},
                                 count, "service");
  text.append("\n").append(services);
  return {std::move(text), resolve_sids(scan.entries, sid_map).stats};
}

}  // namespace core
