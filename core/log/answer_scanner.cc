// SPDX-License-Identifier: MIT
// AnswerScanner::merge: the answers of several scanners, in the order of
// their pieces' stamps.

#include "log/answer_scanner.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/text.h"
#include "processing.h"

namespace core {

namespace {

// The first answer of a reader or of a reader's CA system: its stamp, then
// its place among those its scanner met under that stamp; one scanner has
// each stamp.
struct FirstAnswer {
  uint64_t stamp;
  size_t place;
  size_t scanner;
  size_t index;  // in the list it was gathered in
  bool operator<(const FirstAnswer& other) const {
    return stamp != other.stamp ? stamp < other.stamp : place < other.place;
  }
};

}  // namespace

std::vector<std::vector<uint32_t>> AnswerScanner::merge_readers(
    const std::vector<AnswerScanner>& scanners, AnswerStats& stats) {
  std::vector<FirstAnswer> firsts;
  std::vector<std::vector<uint32_t>> index_in(scanners.size());
  for (size_t p = 0; p < scanners.size(); ++p) {
    for (size_t r = 0; r < scanners[p].readers_.size(); ++r) {
      firsts.push_back({scanners[p].readers_[r].stamp, r, p, r});
    }
    index_in[p].resize(scanners[p].readers_.size());
  }
  std::sort(firsts.begin(), firsts.end());
  // The names once each, in order of first answer, and then their answers
  // at their exact count, which the readers can be many enough to make
  // count.
  std::vector<const std::string*> names;
  {
    std::unordered_map<std::string_view, uint32_t> merged_index;
    for (const FirstAnswer& first : firsts) {
      const std::string& name =
          scanners[first.scanner].readers_[first.index].name;
      const auto [it, added] =
          merged_index.try_emplace(name, static_cast<uint32_t>(names.size()));
      if (added) names.push_back(&name);
      index_in[first.scanner][first.index] = it->second;
    }
  }
  stats.readers.reserve(names.size());
  for (const std::string* name : names) {
    stats.readers.push_back({*name, {}, {}, {}, {}});
  }
  return index_in;
}

PairTable AnswerScanner::merge_pair_tables(
    std::vector<AnswerScanner>& scanners,
    const std::vector<std::vector<uint32_t>>& index_in,
    std::vector<std::vector<uint32_t>>& merged_index) {
  // Each scanner's pairs are in order of first answer already: taking the
  // one whose next pair's stamp is lowest visits all in that order.
  // A scanner's next pair, with its stamp looked up once; the blocks it
  // has passed are freed.
  struct Cursor {
    PairTable* pairs;
    uint32_t next = 0;
    uint64_t stamp = 0;
    bool done() const { return next == pairs->size(); }
    void advance_to(uint32_t index) {
      pairs->drop_block_before(index);
      next = index;
      if (!done()) stamp = pairs->stamp_of(next);
    }
  };
  std::vector<Cursor> cursors;
  for (AnswerScanner& scanner : scanners) {
    scanner.pairs_.drop_slots();
    cursors.push_back({&scanner.pairs_});
    cursors.back().advance_to(0);
  }
  PairTable merged;
  while (true) {
    size_t p = cursors.size();
    for (size_t q = 0; q < cursors.size(); ++q) {
      if (!cursors[q].done() &&
          (p == cursors.size() || cursors[q].stamp < cursors[p].stamp)) {
        p = q;
      }
    }
    if (p == cursors.size()) break;
    Cursor& cursor = cursors[p];
    const Tally& tally = cursor.pairs->tally(cursor.next);
    const uint32_t reader =
        tally.reader == kNoReader ? kNoReader : index_in[p][tally.reader];
    const uint32_t index = merged.index_of(reader, tally.sid, cursor.stamp);
    merged.tally(index).add(tally);
    if (!scanners[p].caid_answers_.empty()) merged_index[p].push_back(index);
    cursor.advance_to(cursor.next + 1);
  }
  merged.drop_slots();
  return merged;
}

PairTable AnswerScanner::merge_pairs(
    std::vector<AnswerScanner>& scanners,
    const std::vector<std::vector<uint32_t>>& index_in,
    CaidCounts& merged_caids) {
  PairTable merged;
  // Each scanner's pairs' indexes in the merged table, for their CAIDs,
  // where there are several.
  std::vector<std::vector<uint32_t>> merged_index(scanners.size());
  if (scanners.size() == 1) {
    // One scanner's pairs are the log's: they keep their table, which has
    // no more pairs to find, and take the merged readers' indexes.
    merged = std::move(scanners[0].pairs_);
    merged.drop_slots();
    for (uint32_t i = 0; i < merged.size(); ++i) {
      Tally& tally = merged.tally(i);
      if (tally.reader != kNoReader) tally.reader = index_in[0][tally.reader];
    }
  } else {
    merged = merge_pair_tables(scanners, index_in, merged_index);
  }
  for (size_t p = 0; p < scanners.size(); ++p) {
    // Where the SIDs came late, the others' CAIDs counted until they came.
    const SidSet* const kept = scanners[p].coming_caid_sids_.valid()
                                   ? &scanners[p].coming_caid_sids_.get()
                                   : nullptr;
    for (const auto& [key, count] : scanners[p].caid_answers_) {
      const auto pair = static_cast<uint32_t>(key >> 16);
      const uint32_t index =
          scanners.size() == 1 ? pair : merged_index[p][pair];
      if (kept && !(*kept)[merged.tally(index).sid]) continue;
      merged_caids[caid_key(index, static_cast<uint16_t>(key))] += count;
    }
    scanners[p].pairs_ = PairTable();
    scanners[p].caid_answers_ = CaidCounts();
  }
  return merged;
}

void AnswerScanner::merge_sids(PairTable& merged,
                               const CaidCounts& merged_caids,
                               AnswerStats& stats) {
  const auto answers_of = [&stats](uint32_t reader) -> ReaderAnswers& {
    if (reader != kNoReader) return stats.readers[reader];
    if (!stats.no_reader) stats.no_reader.emplace();
    return *stats.no_reader;
  };
  // Each list takes its exact size, which the pairs can be many enough to
  // make count.
  std::vector<uint32_t> sids_of(stats.readers.size() + 1);
  for (uint32_t i = 0; i < merged.size(); ++i) {
    const uint32_t reader = merged.tally(i).reader;
    ++sids_of[reader == kNoReader ? stats.readers.size() : reader];
  }
  for (size_t r = 0; r < sids_of.size(); ++r) {
    if (sids_of[r] == 0) continue;
    answers_of(r == stats.readers.size() ? kNoReader : r)
        .sids.reserve(sids_of[r]);
  }
  const PairCaids caids = most_asked_caids(merged_caids);
  uint32_t index = 0;
  merged.drain([&](const Tally& tally, uint64_t) {
    ReaderAnswers& answers = answers_of(tally.reader);
    // The reader's counts from the pair's own, not from its 32-bit sum.
    answers.counts.add(tally.counts<uint64_t>());
    const PairCounts counts = tally.counts();
    const auto caid = caids.find(index++);
    answers.sids.push_back({tally.sid,
                            caid == caids.end() ? uint16_t{0} : caid->second,
                            tally.served, counts});
  });
}

void AnswerScanner::merge_served_ca(
    const std::vector<AnswerScanner>& scanners,
    const std::vector<std::vector<uint32_t>>& index_in, AnswerStats& stats) {
  struct CaOf {
    uint32_t reader;
    CaEntry ca;
  };
  std::vector<CaOf> cas;
  std::vector<FirstAnswer> firsts;
  for (size_t p = 0; p < scanners.size(); ++p) {
    for (size_t r = 0; r < scanners[p].readers_.size(); ++r) {
      const ReaderState& state = scanners[p].readers_[r];
      for (const ServedCa& served : state.served_ca) {
        firsts.push_back({served.stamp, cas.size(), p, cas.size()});
        cas.push_back({index_in[p][r], served.ca});
      }
    }
  }
  std::sort(firsts.begin(), firsts.end());
  for (const FirstAnswer& first : firsts) {
    const CaOf& ca = cas[first.index];
    std::vector<CaEntry>& served_ca = stats.readers[ca.reader].served_ca;
    if (std::find(served_ca.begin(), served_ca.end(), ca.ca) ==
        served_ca.end()) {
      served_ca.push_back(ca.ca);
    }
  }
}

void AnswerScanner::merge_time_bins(
    const std::vector<AnswerScanner>& scanners,
    const std::vector<std::vector<uint32_t>>& index_in, AnswerStats& stats) {
  const auto add = [](const TimeBins& from,
                      std::array<uint64_t, kFoundTimeBins>& to) {
    for (size_t i = 0; i < from.size(); ++i) to[i] += from[i];
  };
  for (size_t p = 0; p < scanners.size(); ++p) {
    for (size_t r = 0; r < scanners[p].readers_.size(); ++r) {
      add(scanners[p].readers_[r].found_time_bins,
          stats.readers[index_in[p][r]].found_time_bins);
    }
    if (stats.no_reader) {
      add(scanners[p].no_reader_time_bins_, stats.no_reader->found_time_bins);
    }
  }
}

AnswerStats AnswerScanner::merge(std::vector<AnswerScanner>& scanners) {
  AnswerStats stats;
  const std::vector<std::vector<uint32_t>> index_in =
      merge_readers(scanners, stats);
  CaidCounts merged_caids;
  PairTable merged = merge_pairs(scanners, index_in, merged_caids);
  merge_sids(merged, merged_caids, stats);
  merge_time_bins(scanners, index_in, stats);
  merge_served_ca(scanners, index_in, stats);
  TotalTally totals;
  for (const AnswerScanner& scanner : scanners) totals.add(scanner.totals_);
  stats.totals = totals.counts();
  return stats;
}

void TimedReading::hand_on() {
  for (AnswerScanner& scanner : scanners_) {
    for (PieceTimeline& piece : scanner.timed_counts().take_pieces()) {
      handed_on_.push_back({std::move(piece), &scanner});
    }
  }
  std::sort(handed_on_.begin(), handed_on_.end(),
            [](const Timed& a, const Timed& b) {
              return a.piece.place < b.piece.place;
            });
}

void TimedReading::fold_handed_on() {
  for (const Timed& timed : handed_on_) {
    timeline_.fold(timed.piece, timed.scanner);
  }
  handed_on_.clear();
}

void TimedReading::finish() {
  hand_on();
  fold_handed_on();
  // Every scanner's bins are whole numbers of the widest's.
  uint32_t width = 1;
  for (AnswerScanner& scanner : scanners_) {
    width = std::max(width, scanner.timed_counts().bin_minutes());
  }
  for (AnswerScanner& scanner : scanners_) {
    timeline_.add(scanner.timed_counts(), width, &scanner);
  }
}

}  // namespace core
