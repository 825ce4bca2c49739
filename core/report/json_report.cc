// SPDX-License-Identifier: MIT
// format_json: the report for scripts.

#include <nlohmann/json.hpp>

#include "processing.h"
#include "report/resolved_sids.h"

namespace core {

// Turns the resolved SIDs into one compact line of JSON, with the readers in entry order and the
// totals after them. Resolution and counting happen in resolve_sids, which the text report uses
// too, so both give the same channels and totals. The ordered JSON type keeps the keys in the
// order written here.
Document format_json(const Entries& entries, const ReaderChannels& channels,
                     bool only_unresolved) {
  const ResolvedSids resolved = resolve_sids(entries, channels);
  nlohmann::ordered_json readers = nlohmann::ordered_json::array();
  for (size_t r = 0; r < resolved.by_reader.size(); ++r) {
    nlohmann::ordered_json sids = nlohmann::ordered_json::array();
    for (const ResolvedSid& s : resolved.by_reader[r]) {
      // Only the listing is filtered: the totals were counted before, and a reader whose SIDs are
      // all resolved still appears, with an empty array.
      if (only_unresolved && !s.channel.empty()) continue;
      nlohmann::ordered_json channel;  // null
      if (!s.channel.empty()) channel = s.channel;
      sids.push_back({{"sid", s.sid},
                      {"hex", sid_hex(s.sid)},
                      {"channel", std::move(channel)}});
    }
    readers.push_back(
        {{"reader", entries.readers()[r]}, {"sids", std::move(sids)}});
  }
  const Stats& stats = resolved.stats;
  const nlohmann::ordered_json document = {
      {"readers", std::move(readers)},
      {"stats",
       {{"total", stats.total},
        {"resolved", stats.resolved},
        {"unresolved", stats.unresolved}}}};
  // The names are valid UTF-8 already; replacing keeps dump() from throwing.
  return {document.dump(-1, ' ', /*ensure_ascii=*/false,
                        nlohmann::ordered_json::error_handler_t::replace) +
              "\n",
          stats,
          {}};
}

}  // namespace core
