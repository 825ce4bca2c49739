// SPDX-License-Identifier: MIT
// build_results: the report lines and counts from the entries and the map.

#include <string>
#include <unordered_set>
#include <vector>

#include "base/text.h"
#include "processing.h"
#include "report/resolved_sids.h"

namespace core {

// Looks up the channel of each reader's distinct SIDs and turns the result into report lines and
// totals. resolve_sids does the lookup and the counting in one pass, and build_results formats
// what it returns. If either list mode is on, build_results skips that pass and prints bare SID
// lists. Reader indexes must match between the entries, the channels and the result, since names
// are fetched by position.
ResolvedSids resolve_sids(const Entries& entries,
                          const ReaderChannels& channels) {
  ResolvedSids resolved;
  const std::vector<std::vector<uint16_t>> by_reader =
      entries.distinct_sids_by_reader();
  for (uint32_t r = 0; r < by_reader.size(); ++r) {
    std::vector<ResolvedSid>& reader = resolved.by_reader.emplace_back();
    for (uint16_t sid : by_reader[r]) {
      const std::string_view channel = channels.channel(r, sid);
      ++resolved.stats.total;
      // An empty name means unresolved. Counting is per reader, so a SID asked for by two readers
      // adds two to the total.
      ++(channel.empty() ? resolved.stats.unresolved : resolved.stats.resolved);
      reader.push_back({sid, channel});
    }
  }
  return resolved;
}

namespace {

std::string join(const std::vector<std::string>& items) {
  std::string joined;
  for (const std::string& item : items) {
    if (!joined.empty()) joined += ',';
    joined += item;
  }
  return joined;
}

}  // namespace

// Keeps the first occurrence of each item, in order. The set holds views into "seq", which stays
// unchanged for the whole loop.
std::vector<std::string> unique_preserve(const std::vector<std::string>& seq) {
  std::unordered_set<std::string_view> seen;
  std::vector<std::string> unique;
  for (const std::string& item : seq) {
    if (seen.insert(item).second) unique.push_back(item);
  }
  return unique;
}

Report build_results(const Entries& entries, const ReaderChannels& channels,
                     bool group_by_reader, bool only_unresolved, bool group_hex,
                     bool group_dec) {
  Report report;
  if (!group_hex && !group_dec) {
    const ResolvedSids resolved = resolve_sids(entries, channels);
    for (size_t r = 0; r < resolved.by_reader.size(); ++r) {
      if (group_by_reader) {
        // The heading is written even if the filter then drops every SID of this reader.
        report.lines.push_back("=== " + entries.readers()[r] + " ===");
      }
      for (const ResolvedSid& s : resolved.by_reader[r]) {
        if (only_unresolved && !s.channel.empty()) continue;  // still counted
        std::string line = std::to_string(s.sid) + " " + sid_hex(s.sid) + " ";
        line += s.channel;
        // Without a channel the line ends in the space added above; trimming turns "456 01C8 "
        // into "456 01C8".
        report.lines.emplace_back(trim_right(line));
      }
    }
    report.stats = resolved.stats;
    return report;
  }
  // The lists only: the map is not consulted and nothing is counted.
  const std::vector<std::vector<uint16_t>> sids =
      entries.distinct_sids_by_reader();
  // With both flags on, each reader gets its hex list and then its decimal list. Headings appear
  // whatever group_by_reader says, and only_unresolved has no effect.
  for (size_t r = 0; r < sids.size(); ++r) {
    const std::string& reader = entries.readers()[r];
    if (group_hex) {
      std::vector<std::string> hexs;
      for (uint16_t sid : sids[r]) hexs.push_back(sid_hex(sid));
      report.lines.push_back("=== " + reader + " - HEX SID ===");
      report.lines.push_back(join(hexs));
    }
    if (group_dec) {
      std::vector<std::string> decs;
      for (uint16_t sid : sids[r]) decs.push_back(std::to_string(sid));
      report.lines.push_back("=== " + reader + " - DEC SID ===");
      report.lines.push_back(join(decs));  // distinct SIDs, distinct forms
    }
  }
  return report;
}

// Stats{4, 1, 3} gives "Всего: 4 | Переведено: 1 | Не найдено: 3".
std::string format_stats(const Stats& stats) {
  return "Всего: " + std::to_string(stats.total) +
         " | Переведено: " + std::to_string(stats.resolved) +
         " | Не найдено: " + std::to_string(stats.unresolved);
}

}  // namespace core
