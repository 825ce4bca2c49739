// SPDX-License-Identifier: MIT
// format_services: an oscam.services file of the SIDs each reader decoded,
// so that the card server asks a reader only for what it can answer.

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "processing.h"
#include "report/resolved_sids.h"

namespace core {

namespace {

// What the card server reads of the file.
constexpr size_t kMaxGroups = 64;
constexpr size_t kMaxLabelLength = 63;
constexpr size_t kMaxLineLength = 16383;

std::string label_of(std::string_view reader) {
  std::string label;
  for (const char c : reader.substr(0, kMaxLabelLength)) {
    const char lower =
        c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    const bool kept = (lower >= 'a' && lower <= 'z') ||
                      (lower >= '0' && lower <= '9') || lower == '_' ||
                      lower == '.' || lower == '-';
    label += kept ? lower : '_';
  }
  return label;
}

// "label", or when an earlier group took it, the first of label_2,
// label_3 ... that none took, cut so that it stays within the length.
std::string unique_label(const std::string& label,
                         std::unordered_set<std::string>& taken) {
  std::string candidate = label;
  for (size_t n = 2; !taken.insert(candidate).second; ++n) {
    const std::string suffix = std::string("_").append(std::to_string(n));
    candidate = label.substr(0, kMaxLabelLength - suffix.size());
    candidate.append(suffix);
  }
  return candidate;
}

template <typename Values>
std::string hex_list(const Values& values, int digits) {
  std::string list;
  for (const auto value : values) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits,
                  static_cast<unsigned>(value));
    if (!list.empty()) list += ',';
    list += text;
  }
  return list;
}

}  // namespace

ServicesFile format_services(const AnswerStats& stats, const SidMap* page,
                             std::string_view writer,
                             std::string_view log_name) {
  std::string sections;
  std::vector<std::string> long_lines;
  std::vector<std::string> labels;
  std::unordered_set<std::string> taken;
  for (const ReaderAnswers& reader : stats.readers) {
    std::set<uint16_t> sids;
    for (const SidAnswers& s : reader.sids) {
      if (s.served) sids.insert(s.sid);
    }
    if (sids.empty()) continue;
    std::set<uint16_t> caids;
    std::set<uint32_t> provids;
    for (const CaEntry& ca : reader.served_ca) {
      caids.insert(ca.caid);
      provids.insert(ca.provid);
    }
    const std::string label = unique_label(label_of(reader.reader), taken);
    labels.push_back(label);
    if (!sections.empty()) sections += '\n';
    if (page != nullptr) {
      for (const uint16_t sid : sids) {
        std::string comment = "# ";
        comment.append(std::to_string(sid)).append(" ").append(sid_hex(sid));
        const std::string_view channel = channel_of(*page, sid);
        if (!channel.empty()) comment.append(" ").append(channel);
        sections.append(comment).append("\n");
      }
    }
    const std::string lines[] = {
        std::string("[").append(label).append("]"),
        std::string("caid=").append(hex_list(caids, 4)),
        std::string("provid=").append(hex_list(provids, 6)),
        std::string("srvid=").append(hex_list(sids, 4))};
    for (const std::string& line : lines) {
      if (line.size() > kMaxLineLength) long_lines.push_back(label);
      sections.append(line).append("\n");
    }
  }
  ServicesFile file;
  file.text = "# oscam.services written by ";
  file.text.append(writer).append(" from ").append(log_name).append(": ");
  file.text.append(std::to_string(labels.size())).append(" groups\n");
  file.text.append(sections);
  if (labels.size() > kMaxGroups) {
    file.notes.push_back("the card server reads at most " +
                         std::to_string(kMaxGroups) +
                         " groups and will ignore the " +
                         std::to_string(labels.size() - kMaxGroups) +
                         " after [" + labels[kMaxGroups - 1] + "]");
  }
  long_lines.erase(std::unique(long_lines.begin(), long_lines.end()),
                   long_lines.end());
  for (const std::string& label : long_lines) {
    file.notes.push_back("[" + label + "] has a line longer than " +
                         std::to_string(kMaxLineLength) +
                         " bytes, which the card server will cut short");
  }
  return file;
}

}  // namespace core
