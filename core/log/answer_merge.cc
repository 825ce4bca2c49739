// SPDX-License-Identifier: MIT
// AnswerMerge: the answers of several scanners, merged step by step in the
// order of their pieces' stamps.

#include "log/answer_merge.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "base/storage.h"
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

void AnswerMerge::hand_on() {
  // The tables are handed on once one is big beside the log's: the few
  // pairs of most logs stay with their scanners to the end, and the
  // scanners' tables together hold about a sixteenth of the log's pairs
  // more (and a step's), or a few thousand pairs each.
  const size_t big =
      std::max(fewest_handed_on_, pairs_.size() / (16 * scanners_.size()));
  take_new_readers();
  if (std::any_of(scanners_.begin(), scanners_.end(),
                  [big](const AnswerScanner& scanner) {
                    return scanner.pairs_.size() >= big;
                  })) {
    hand_on_tables();
  }
}

void AnswerMerge::hand_on_tables() {
  for (size_t p = 0; p < scanners_.size(); ++p) {
    AnswerScanner& scanner = scanners_[p];
    if (scanner.pairs_.size() == 0) continue;
    handed_on_.push_back({p, std::exchange(scanner.pairs_, PairTable()),
                          std::exchange(scanner.caid_answers_, CaidCounts())});
  }
}

void AnswerMerge::take_new_readers() {
  std::vector<FirstAnswer> firsts;
  for (size_t p = 0; p < scanners_.size(); ++p) {
    const auto& readers = scanners_[p].readers_;
    for (size_t r = index_in_[p].size(); r < readers.size(); ++r) {
      firsts.push_back({readers[r].stamp, r, p, r});
    }
    index_in_[p].resize(readers.size());
  }
  std::sort(firsts.begin(), firsts.end());
  for (const FirstAnswer& first : firsts) {
    const auto [index, added] = index_of_name_.find_or_add(
        scanners_[first.scanner].reader_names_[first.index],
        static_cast<uint32_t>(names_.size()),
        [this](uint32_t i) -> std::string_view { return name_of(i); });
    if (added) {
      names_.push_back({static_cast<uint32_t>(first.scanner),
                        static_cast<uint32_t>(first.index)});
    }
    index_in_[first.scanner][first.index] = index;
  }
}

void AnswerMerge::merge_handed_on() {
  if (handed_on_.empty()) return;
  if (pairs_.size() == 0 && handed_on_.size() == 1) {
    adopt(handed_on_[0]);
  } else {
    merge_tables();
  }
  handed_on_.clear();
}

void AnswerMerge::adopt(HandedOn& handed) {
  // The log's first pairs, all of one scanner: its table is the log's, and
  // keeps its indexes and so its CAIDs' keys. Its readers are the log's
  // first, in its own order (no other scanner has answered yet), so they
  // keep their indexes too.
  pairs_ = std::move(handed.pairs);
  caids_ = std::move(handed.caids);
}

void AnswerMerge::merge_tables() {
  // Each table's pairs are in order of first answer already: taking the
  // one whose next pair's stamp is lowest visits all in that order.
  // A table's next pair, with its stamp looked up once; the blocks it has
  // passed are freed.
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
  for (HandedOn& handed : handed_on_) {
    handed.pairs.drop_slots();
    cursors.push_back({&handed.pairs});
    cursors.back().advance_to(0);
  }
  // Each table's pairs' indexes in the log's, for their CAIDs.
  std::vector<std::vector<uint32_t>> index_in_log(handed_on_.size());
  while (true) {
    size_t t = cursors.size();
    for (size_t q = 0; q < cursors.size(); ++q) {
      if (!cursors[q].done() &&
          (t == cursors.size() || cursors[q].stamp < cursors[t].stamp)) {
        t = q;
      }
    }
    if (t == cursors.size()) break;
    Cursor& cursor = cursors[t];
    const Tally& tally = cursor.pairs->tally(cursor.next);
    const uint32_t index =
        pairs_.index_of(log_reader(handed_on_[t].scanner, tally.reader),
                        tally.sid, cursor.stamp);
    pairs_.tally(index).add(tally);
    if (!handed_on_[t].caids.empty()) index_in_log[t].push_back(index);
    cursor.advance_to(cursor.next + 1);
  }
  for (size_t t = 0; t < handed_on_.size(); ++t) {
    handed_on_[t].caids.for_each([&](uint64_t key, uint64_t count) {
      caids_.add(
          caid_key(index_in_log[t][key >> 16], static_cast<uint16_t>(key)),
          count);
    });
  }
}

void AnswerMerge::keep_caids_of_sids_that_came() {
  // Where the SIDs came late, the scanners counted every SID's CAIDs until
  // they came; all scanners wait for the same ones.
  const std::shared_future<SidSet>& coming = scanners_[0].coming_caid_sids_;
  if (!coming.valid()) return;
  const SidSet& kept = coming.get();
  caids_.keep_if([this, &kept](uint64_t key) {
    return kept[pairs_.tally(static_cast<uint32_t>(key >> 16)).sid];
  });
}

void AnswerMerge::take_sids(AnswerStats& stats) {
  const auto answers_of = [&stats](uint32_t reader) -> ReaderAnswers& {
    return reader == AnswerScanner::kNoReader ? *stats.no_reader
                                              : stats.readers[reader];
  };
  // Each list takes its exact size, which the pairs can be many enough to
  // make count.
  std::vector<uint32_t> sids_of(stats.readers.size() + 1);
  for (uint32_t i = 0; i < pairs_.size(); ++i) {
    const uint32_t reader = pairs_.tally(i).reader;
    ++sids_of[reader == AnswerScanner::kNoReader ? stats.readers.size()
                                                 : reader];
  }
  for (size_t r = 0; r < sids_of.size(); ++r) {
    if (sids_of[r] == 0) continue;
    answers_of(r == stats.readers.size() ? AnswerScanner::kNoReader
                                         : static_cast<uint32_t>(r))
        .sids.reserve(sids_of[r]);
  }
  const PairCaids caids = most_asked_caids(caids_);
  caids_ = CaidCounts();
  uint32_t index = 0;
  pairs_.drain([&](const Tally& tally, uint64_t) {
    ReaderAnswers& answers = answers_of(tally.reader);
    // The reader's counts from the pair's own, not from its 32-bit sum.
    answers.counts.add(tally.counts<uint64_t>());
    const auto caid = caids.find(index++);
    answers.sids.push_back({tally.sid,
                            caid == caids.end() ? uint16_t{0} : caid->second,
                            tally.served, tally.counts()});
  });
}

void AnswerMerge::take_time_bins(AnswerStats& stats) const {
  for (size_t p = 0; p < scanners_.size(); ++p) {
    for (size_t r = 0; r < scanners_[p].readers_.size(); ++r) {
      stats.readers[index_in_[p][r]].found_time_bins.add(
          scanners_[p].readers_[r].found_time_bins);
    }
    if (stats.no_reader) {
      stats.no_reader->found_time_bins.add(scanners_[p].no_reader_time_bins_);
    }
  }
}

void AnswerMerge::take_served_ca(AnswerStats& stats) {
  // A reader whom one scanner met has its CA systems in order already;
  // those of a reader whom several met are taken in order of their first
  // answers. A log can have a million readers, most met by one scanner:
  // each scanner's list is given up as it is taken, so that the answers'
  // lists take the places of the scanners'.
  std::vector<uint8_t> met(stats.readers.size());
  for (size_t p = 0; p < scanners_.size(); ++p) {
    for (const uint32_t reader : index_in_[p]) {
      met[reader] = static_cast<uint8_t>(std::min(met[reader] + 1, 2));
    }
  }
  struct CaOf {
    uint32_t reader;
    CaEntry ca;
  };
  std::vector<CaOf> cas;
  std::vector<FirstAnswer> firsts;
  for (size_t p = 0; p < scanners_.size(); ++p) {
    for (size_t r = 0; r < scanners_[p].readers_.size(); ++r) {
      const uint32_t reader = index_in_[p][r];
      const std::vector<AnswerScanner::ServedCa> served =
          std::move(scanners_[p].readers_[r].served_ca);
      if (met[reader] == 1) {
        std::vector<CaEntry>& served_ca = stats.readers[reader].served_ca;
        served_ca.reserve(served.size());
        for (const AnswerScanner::ServedCa& ca : served) {
          served_ca.push_back(ca.ca);
        }
        continue;
      }
      for (const AnswerScanner::ServedCa& ca : served) {
        firsts.push_back({ca.stamp, cas.size(), p, cas.size()});
        cas.push_back({reader, ca.ca});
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

AnswerStats AnswerMerge::finish(
    const std::function<void(AnswerStats& readers)>& with_readers) {
  take_new_readers();
  hand_on_tables();
  merge_handed_on();
  // The names' index was only for finding readers: none is added now.
  index_of_name_ = {};
  AnswerStats stats;
  // Their answers at their exact count, which the readers can be many
  // enough to make count, each with the name of the first scanner's reader
  // of that name, taken over.
  stats.readers.reserve(names_.size());
  for (const ReaderAt& first : names_) {
    stats.readers.push_back(
        {std::move(scanners_[first.scanner].reader_names_[first.index]),
         {},
         {},
         {},
         {}});
  }
  // The answers that name no reader have a place where a pair has them.
  for (uint32_t i = 0; i < pairs_.size(); ++i) {
    if (pairs_.tally(i).reader == AnswerScanner::kNoReader) {
      stats.no_reader.emplace();
      break;
    }
  }
  // The scanners' names have been taken over.
  free_storage(names_);
  for (AnswerScanner& scanner : scanners_) free_storage(scanner.reader_names_);
  // The readers' states are read, and given up before the pairs become the
  // SIDs' lists, which then take their room rather than add to it.
  take_served_ca(stats);
  take_time_bins(stats);
  for (AnswerScanner& scanner : scanners_) free_storage(scanner.readers_);
  if (with_readers) with_readers(stats);
  keep_caids_of_sids_that_came();
  take_sids(stats);
  TotalTally totals;
  for (const AnswerScanner& scanner : scanners_) totals.add(scanner.totals_);
  stats.totals = totals.counts();
  return stats;
}

}  // namespace core
