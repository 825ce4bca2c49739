// SPDX-License-Identifier: MIT
// format_srvid2: the card server's own service file, of the SIDs it served.

#include <algorithm>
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

Document format_srvid2(const LogScan& scan, const ReaderChannels& channels,
                       std::string_view writer, std::string_view log_name,
                       std::string_view page_name) {
  std::string services;
  size_t count = 0;
  for (const auto& [sid, ca_entries] : scan.ca_entries) {
    // Each name with its CA entries, in the order of the first of them.
    std::vector<std::pair<std::string_view, std::vector<CaEntry>>> names;
    for (const CaEntry& ca : ca_entries) {
      const std::string_view channel = channels.channel_for_ca(sid, ca.caid);
      if (channel.empty()) continue;
      auto same = std::find_if(names.begin(), names.end(), [&](const auto& n) {
        return n.first == channel;
      });
      if (same == names.end()) same = names.insert(names.end(), {channel, {}});
      same->second.push_back(ca);
    }
    for (const auto& [channel, cas] : names) {
      std::string name(channel);
      for (char& c : name) {
        if (c == '|') c = '/';  // the field separator
      }
      services += sid_hex(sid) + ":" + ca_list(cas) + "|" + name + "|||\n";
      ++count;
    }
  }
  std::string text = file_header("oscam.srvid2", writer, {log_name, page_name},
                                 count, "service");
  text.append("\n").append(services);
  return {std::move(text), resolve_sids(scan.entries, channels).stats};
}

}  // namespace core
