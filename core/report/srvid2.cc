// SPDX-License-Identifier: MIT
// format_srvid2: the card server's own service file, of the SIDs it served.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/text.h"
#include "processing.h"
#include "report/file_header.h"
#include "report/resolved_sids.h"

namespace core {

namespace {

// The last words of a note on what a line leaves out.
const std::string kLineLimitReason =
    ": the card server reads no line longer than " +
    std::to_string(kServerLineLimit) + " bytes";

// "CAID[@PROVID],..." of as many whole entries as fit in "room" bytes;
// "left_out" counts the others.
std::string ca_list(const std::vector<CaEntry>& ca_entries, size_t room,
                    size_t& left_out) {
  std::string list;
  left_out = 0;
  for (const CaEntry& ca : ca_entries) {
    char text[16];
    if (ca.provid == 0) {
      std::snprintf(text, sizeof text, "%04X", ca.caid);
    } else {
      std::snprintf(text, sizeof text, "%04X@%06X", ca.caid, ca.provid);
    }
    const size_t comma = !list.empty();
    if (list.size() + comma + std::strlen(text) > room) {
      ++left_out;
      continue;
    }
    if (comma) list += ',';
    list += text;
  }
  return list;
}

// How much of a line the CA entries leave for the name at least.
constexpr size_t kNameRoom = 1024;

// "SSSS:CAIDS|NAME|||" in at most kServerLineLimit bytes, which the card
// server reads whole: the CA entries that fit beside the name's first
// kNameRoom bytes, then the name cut where a character ends; "notes" gets
// what it leaves out.
std::string service_line(uint16_t sid, const std::vector<CaEntry>& cas,
                         std::string_view channel,
                         std::vector<std::string>& notes) {
  constexpr std::string_view kEnd = "|||\n";
  std::string line = sid_hex(sid) + ":";
  size_t left_out = 0;
  line += ca_list(cas,
                  kServerLineLimit - line.size() - 1 - (kEnd.size() - 1) -
                      std::min(channel.size(), kNameRoom),
                  left_out);
  line += '|';
  if (left_out > 0) {
    notes.push_back(
        "service " + sid_hex(sid) + " lists " + std::to_string(left_out) +
        " CA entries fewer than the log asked it under" + kLineLimitReason);
  }
  std::string name(whole_characters(
      channel, kServerLineLimit - line.size() - (kEnd.size() - 1)));
  if (name.size() < channel.size()) {
    notes.push_back("the name of service " + sid_hex(sid) + " is cut to " +
                    std::to_string(name.size()) + " of its " +
                    std::to_string(channel.size()) + " bytes" +
                    kLineLimitReason);
  }
  for (char& c : name) {
    if (c == '|') c = '/';  // the field separator
  }
  return line.append(name).append(kEnd);
}

}  // namespace

Document format_srvid2(const LogScan& scan, const ReaderChannels& channels,
                       std::string_view writer, std::string_view log_name,
                       std::string_view page_name) {
  std::string services;
  std::vector<std::string> notes;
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
      services += service_line(sid, cas, channel, notes);
      ++count;
    }
  }
  std::string text = file_header("oscam.srvid2", writer, {log_name, page_name},
                                 count, "service");
  text.append("\n").append(services);
  return {std::move(text), resolve_sids(scan.entries, channels).stats,
          std::move(notes)};
}

}  // namespace core
