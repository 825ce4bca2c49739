// SPDX-License-Identifier: MIT
// ReaderChannels: which of the channels that share a SID a reader's answers
// meant.
//
// A card decodes one package, encrypted with one CA system, and every line
// of the log names the CAID that asked. So among a SID's rows the CAID's
// system picks those the reader can have asked for, and the reader's other
// SIDs, each of one channel only, vote for the package (or, where the page
// names none, the transponder) the reader's card belongs to.

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "page/ca_systems.h"
#include "processing.h"

namespace core {

namespace {

bool is_encrypted(const ChannelRow& row) {
  return !row.free_to_air && !row.ca_systems.empty();
}

bool names_system(const ChannelRow& row, CaSystem system) {
  return std::any_of(row.ca_systems.begin(), row.ca_systems.end(),
                     [system](const std::string& text) {
                       return names_ca_system(text, system);
                     });
}

// Step 1: the indexes in "rows" of the rows the CAID can have asked for.
std::vector<size_t> rows_for_caid(const std::vector<ChannelRow>& rows,
                                  uint16_t caid) {
  std::vector<size_t> of_system, encrypted, all;
  const std::optional<CaSystem> system = ca_system_of(caid);
  for (size_t i = 0; i < rows.size(); ++i) {
    if (system && names_system(rows[i], *system)) of_system.push_back(i);
    if (is_encrypted(rows[i])) encrypted.push_back(i);
    all.push_back(i);
  }
  if (!of_system.empty()) return of_system;
  if (!encrypted.empty()) return encrypted;
  return all;
}

// How many SIDs have each package and each transponder among their rows,
// each SID counted once for each.
struct Marks {
  std::unordered_map<std::string_view, size_t> packages;
  std::unordered_map<std::string_view, size_t> transponders;

  void add(const std::vector<ChannelRow>& rows,
           const std::vector<size_t>& which) {
    std::unordered_set<std::string_view> seen;
    for (const size_t i : which) {
      for (const std::string& package : rows[i].packages) {
        if (!package.empty() && seen.insert(package).second) {
          ++packages[package];
        }
      }
    }
    seen.clear();
    for (const size_t i : which) {
      const std::string& transponder = rows[i].transponder;
      if (!transponder.empty() && seen.insert(transponder).second) {
        ++transponders[transponder];
      }
    }
  }

  // The votes of the best-voted package of "row", and of its transponder.
  size_t of_packages(const ChannelRow& row) const {
    size_t votes = 0;
    for (const std::string& package : row.packages) {
      const auto found = packages.find(package);
      if (found != packages.end()) votes = std::max(votes, found->second);
    }
    return votes;
  }
  size_t of_transponder(const ChannelRow& row) const {
    const auto found = transponders.find(row.transponder);
    return found == transponders.end() ? 0 : found->second;
  }
};

// What a reader's SIDs say of the package its card belongs to: those with
// one row on the page surely; those with several, by the rows their CAIDs
// can have asked for, where the first say nothing.
struct Votes {
  Marks single, shared;

  Votes(const ChannelRows& rows, const std::vector<uint16_t>& sids,
        uint32_t reader, const PairCaids& caids) {
    for (const uint16_t sid : sids) {
      const auto found = rows.find(sid);
      if (found == rows.end()) continue;
      const std::vector<ChannelRow>& sid_rows = found->second;
      if (sid_rows.size() == 1) {
        single.add(sid_rows, {0});
        continue;
      }
      const auto caid = caids.find(pair_key(reader, sid));
      std::vector<size_t> candidates;
      if (caid != caids.end()) {
        candidates = rows_for_caid(sid_rows, caid->second);
      } else {
        for (size_t i = 0; i < sid_rows.size(); ++i) candidates.push_back(i);
      }
      shared.add(sid_rows, candidates);
    }
  }

  // Step 2's measure of "row", highest first.
  std::array<size_t, 4> of(const ChannelRow& row) const {
    return {single.of_packages(row), single.of_transponder(row),
            shared.of_packages(row), shared.of_transponder(row)};
  }
};

// Steps 2 and 3: the best-voted of "candidates", the later on a tie.
size_t best_voted(const std::vector<ChannelRow>& rows,
                  const std::vector<size_t>& candidates, const Votes& votes) {
  size_t best = candidates.front();
  std::array<size_t, 4> best_votes = votes.of(rows[best]);
  for (size_t i = 1; i < candidates.size(); ++i) {
    const std::array<size_t, 4> v = votes.of(rows[candidates[i]]);
    if (v >= best_votes) {
      best = candidates[i];
      best_votes = v;
    }
  }
  return best;
}

uint32_t ca_key(uint16_t sid, uint16_t caid) {
  return uint32_t{sid} << 16 | caid;
}

}  // namespace

ReaderChannels::ReaderChannels(const SidMap& sid_map) : sid_map_(&sid_map) {}

ReaderChannels::ReaderChannels(
    const ChannelPage& page,
    const std::vector<std::vector<uint16_t>>& sids_by_reader,
    const PairCaids& caids)
    : sid_map_(&page.sid_map), rows_(&page.rows) {
  std::unordered_map<uint32_t, Votes> votes_of;  // by reader, as needed
  // For each SID and CAID, how many pairs chose each row.
  std::unordered_map<uint32_t, std::unordered_map<size_t, size_t>> ca_choices;
  for (const auto& [key, caid] : caids) {
    const uint32_t reader = static_cast<uint32_t>(key >> 16);
    const uint16_t sid = static_cast<uint16_t>(key);
    const auto found = page.rows.find(sid);
    if (found == page.rows.end()) continue;
    const std::vector<ChannelRow>& rows = found->second;
    auto votes = votes_of.find(reader);
    if (votes == votes_of.end()) {
      static const std::vector<uint16_t> kNoSids;
      votes = votes_of
                  .try_emplace(reader, page.rows,
                               reader < sids_by_reader.size()
                                   ? sids_by_reader[reader]
                                   : kNoSids,
                               reader, caids)
                  .first;
    }
    const size_t row =
        best_voted(rows, rows_for_caid(rows, caid), votes->second);
    chosen_.emplace(key, rows[row].name);
    ++ca_choices[ca_key(sid, caid)][row];
  }
  for (const auto& [key, choices] : ca_choices) {
    // The row most pairs chose; of two as often, the later.
    const auto best = std::max_element(
        choices.begin(), choices.end(), [](const auto& a, const auto& b) {
          return a.second != b.second ? a.second < b.second : a.first < b.first;
        });
    by_ca_.emplace(
        key,
        page.rows.at(static_cast<uint16_t>(key >> 16)).at(best->first).name);
  }
}

std::string_view ReaderChannels::channel(uint32_t reader, uint16_t sid) const {
  const auto chosen = chosen_.find(pair_key(reader, sid));
  return chosen != chosen_.end() ? chosen->second : channel_of(*sid_map_, sid);
}

std::string_view ReaderChannels::channel_for_ca(uint16_t sid,
                                                uint16_t caid) const {
  const auto chosen = by_ca_.find(ca_key(sid, caid));
  if (chosen != by_ca_.end()) return chosen->second;
  if (rows_ != nullptr) {
    const auto found = rows_->find(sid);
    if (found != rows_->end() && found->second.size() > 1) {
      return found->second[rows_for_caid(found->second, caid).back()].name;
    }
  }
  return channel_of(*sid_map_, sid);
}

SidSet shared_sids(const ChannelPage& page) {
  SidSet shared;
  for (const auto& [sid, rows] : page.rows) {
    for (const ChannelRow& row : rows) {
      if (row.name != rows.front().name) {
        shared.set(sid);
        break;
      }
    }
  }
  return shared;
}

ReaderChannels reader_channels(const ChannelPage& page,
                               const Entries& entries) {
  const SidSet shared = shared_sids(page);
  if (shared.none()) return ReaderChannels(page.sid_map);
  return ReaderChannels(page, entries.distinct_sids_by_reader(),
                        entries.most_asked_caids(shared));
}

ReaderChannels reader_channels(const ChannelPage& page,
                               const AnswerStats& answers) {
  const SidSet shared = shared_sids(page);
  if (shared.none()) return ReaderChannels(page.sid_map);
  std::vector<std::vector<uint16_t>> sids_by_reader;
  PairCaids caids;
  const auto add = [&](const ReaderAnswers& reader) {
    const uint32_t index = static_cast<uint32_t>(sids_by_reader.size());
    std::vector<uint16_t>& sids = sids_by_reader.emplace_back();
    for (const SidAnswers& s : reader.sids) {
      sids.push_back(s.sid);
      if (shared[s.sid]) caids.emplace(pair_key(index, s.sid), s.caid);
    }
  };
  for (const ReaderAnswers& reader : answers.readers) add(reader);
  if (answers.no_reader) add(*answers.no_reader);
  return ReaderChannels(page, sids_by_reader, caids);
}

void caids_from_entries(const Entries& entries, const SidSet& caid_sids,
                        AnswerStats& answers) {
  if (caid_sids.none()) return;
  const PairCaids caids = entries.most_asked_caids(caid_sids);
  std::unordered_map<std::string_view, uint32_t> entry_reader;
  for (uint32_t r = 0; r < entries.readers().size(); ++r) {
    entry_reader.emplace(entries.readers()[r], r);
  }
  for (ReaderAnswers& reader : answers.readers) {
    const auto found = entry_reader.find(reader.reader);
    for (SidAnswers& s : reader.sids) {
      if (!caid_sids[s.sid]) continue;
      const auto caid = found == entry_reader.end()
                            ? caids.end()
                            : caids.find(pair_key(found->second, s.sid));
      s.caid = caid == caids.end() ? 0 : caid->second;
    }
  }
}

}  // namespace core
