// SPDX-License-Identifier: MIT
// format_services: an oscam.services file of the SIDs each reader decoded,
// so that the card server asks a reader only for what it can answer.

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/text.h"
#include "processing.h"
#include "report/file_header.h"
#include "report/resolved_sids.h"

namespace core {

namespace {

// What the card server reads of the file.
constexpr size_t kMaxGroups = 64;
constexpr size_t kMaxLabelLength = 63;
constexpr size_t kMaxLineLength = kServerLineLimit;

// One reader's section.
struct Group {
  uint32_t reader;  // its index among the readers
  std::string label;
  // In order, each once: a reader's SIDs are each once already, and can be
  // tens of thousands.
  std::vector<uint16_t> sids;
  std::set<uint16_t> caids;
  std::set<uint32_t> provids;
};

std::string label_of(std::string_view reader) {
  std::string label;
  for (const char c : reader.substr(0, kMaxLabelLength)) {
    const char lower = ascii_lower(c);
    const bool kept = (lower >= 'a' && lower <= 'z') ||
                      (lower >= '0' && lower <= '9') || lower == '_' ||
                      lower == '.' || lower == '-';
    label += kept ? lower : '_';
  }
  return label;
}

// Labels that never repeat: a label an earlier group took gets the first
// of "_2", "_3" ... that none took, the label cut so that it stays within
// the length. Each label remembers the suffix it tried last, so that many
// readers of one label cost time linear in their number.
class UniqueLabels {
 public:
  std::string take(const std::string& label) {
    if (taken_.insert(label).second) return label;
    size_t& n = next_suffix_.try_emplace(label, 2).first->second;
    for (;; ++n) {
      const std::string suffix = std::string("_").append(std::to_string(n));
      std::string candidate =
          label.substr(0, kMaxLabelLength - suffix.size()).append(suffix);
      if (taken_.insert(candidate).second) return candidate;
    }
  }

 private:
  std::unordered_set<std::string> taken_;
  std::unordered_map<std::string, size_t> next_suffix_;
};

// Whether the reader served a SID, and so has a group.
bool has_group(const ReaderAnswers& reader) {
  return std::any_of(reader.sids.begin(), reader.sids.end(),
                     [](const SidAnswers& s) { return s.served; });
}

// The group of reader "r", which has one.
Group group_of(const ReaderAnswers& reader, uint32_t r, UniqueLabels& labels) {
  Group group;
  group.reader = r;
  for (const SidAnswers& s : reader.sids) {
    if (s.served) group.sids.push_back(s.sid);
  }
  std::sort(group.sids.begin(), group.sids.end());
  for (const CaEntry& ca : reader.served_ca) {
    group.caids.insert(ca.caid);
    group.provids.insert(ca.provid);
  }
  group.label = labels.take(label_of(reader.reader));
  return group;
}

// "key=" and the hex items of "values", as many whole ones as fit in a line
// the card server reads whole; "left_out" counts the others.
template <typename Values>
std::string list_line(std::string_view key, const Values& values, int digits,
                      size_t& left_out) {
  std::string line(key);
  left_out = 0;
  for (const auto value : values) {
    const size_t comma = line.size() > key.size();
    if (line.size() + comma + digits > kMaxLineLength) {
      ++left_out;
      continue;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits,
                  static_cast<unsigned>(value));
    if (comma) line += ',';
    line += text;
  }
  return line;
}

// "# {sid} {hex} {channel}", the channel cut at a character's start so that
// the card server reads the comment whole.
std::string channel_comment(uint16_t sid, std::string_view channel) {
  std::string comment = "# " + std::to_string(sid) + " " + sid_hex(sid);
  if (channel.empty()) return comment;
  comment += ' ';
  return comment.append(
      whole_characters(channel, kMaxLineLength - comment.size()));
}

// One of a group's lists, and what it leaves out.
struct ListLine {
  std::string line;
  size_t left_out = 0;
  const char* items;
};

// The group's section; "notes" gets what the card server will not read.
std::string section_of(const Group& group, const ReaderChannels* page,
                       std::vector<std::string>& notes) {
  std::string section;
  if (page != nullptr) {
    for (const uint16_t sid : group.sids) {
      section.append(channel_comment(sid, page->channel(group.reader, sid)))
          .append("\n");
    }
  }
  section.append("[").append(group.label).append("]\n");
  ListLine lists[3];
  lists[0].line = list_line("caid=", group.caids, 4, lists[0].left_out);
  lists[0].items = "CAIDs";
  lists[1].line = list_line("provid=", group.provids, 6, lists[1].left_out);
  lists[1].items = "PROVIDs";
  lists[2].line = list_line("srvid=", group.sids, 4, lists[2].left_out);
  lists[2].items = "SIDs";
  for (const ListLine& list : lists) {
    section.append(list.line).append("\n");
    if (list.left_out == 0) continue;
    notes.push_back("[" + group.label + "] lists " +
                    std::to_string(list.left_out) + " " + list.items +
                    " fewer than it served: the card server reads no line "
                    "longer than " +
                    std::to_string(kMaxLineLength) + " bytes");
  }
  return section;
}

}  // namespace

std::vector<std::string> write_services(const AnswerStats& stats,
                                        const ReaderChannels* page,
                                        std::string_view writer,
                                        std::string_view log_name,
                                        OutputSink& out) {
  // Each group written as it is made: a log can have a million readers.
  const size_t groups = static_cast<size_t>(
      std::count_if(stats.readers.begin(), stats.readers.end(), has_group));
  out.write(file_header("oscam.services", writer, {log_name}, groups, "group") +
            "\n");
  std::vector<std::string> notes;
  std::string last_read;  // the label of the last group the server reads
  UniqueLabels labels;
  size_t written = 0;
  for (uint32_t r = 0; r < stats.readers.size(); ++r) {
    if (!has_group(stats.readers[r])) continue;
    const Group group = group_of(stats.readers[r], r, labels);
    if (written > 0) out.write("\n");
    out.write(section_of(group, page, notes));
    if (++written == kMaxGroups) last_read = group.label;
  }
  if (groups > kMaxGroups) {
    notes.insert(notes.begin(), "the card server reads at most " +
                                    std::to_string(kMaxGroups) +
                                    " groups and will ignore the " +
                                    std::to_string(groups - kMaxGroups) +
                                    " after [" + last_read + "]");
  }
  return notes;
}

}  // namespace core
