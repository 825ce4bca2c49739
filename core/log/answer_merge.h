// SPDX-License-Identifier: MIT
// The answers that several scanners counted of one log, each of its own
// pieces, merged as the reading goes.
//
// THE PLAIN ALGORITHM, once the log is read: every scanner's readers in
// order of first answer (their stamps, then their order in the scanner),
// each name once; every scanner's pairs in order of first answer, summed
// where several have one; each reader's SIDs, CA systems and time bins
// from those.
//
// THE SHORTCUT: a log of many (reader, SID) pairs spread all over it has
// most of them in every scanner's table, a copy for each thread. So
// between the steps of a shared reading (hand_on, while no scanner is at
// work) each scanner's new readers take their place among the log's, and
// once a scanner's table has grown big beside the log's, every scanner
// hands its pairs on and starts a table again; during the next step one
// thread merges what was handed on into the log's table (merge_handed_on),
// which finish() turns into the answers with the rest. Invariant: the
// pieces of a step come after those of every step before, and every
// scanner hands on at once, so what one hand-on gives comes after all the
// ones before gave: readers and pairs added in the order of the hand-ons
// are in the order the plain algorithm gives them. The scanners' tables
// together hold about a sixteenth of the log's pairs more, or a few
// thousand each, so that a log of few pairs, as most are, merges once, at
// the end.
//
// Tests: AnswerMerge.* (tables handed on at every step, now and then, or
// only at the end), and those shared_reading.h names, which hold every
// reading on 1, 2, 3 and 8 threads against the reference answers.

#ifndef PELMORA_CORE_LOG_ANSWER_MERGE_H_
#define PELMORA_CORE_LOG_ANSWER_MERGE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/name_index.h"
#include "log/answer_scanner.h"
#include "log/caid_counts.h"
#include "log/pair_table.h"
#include "processing.h"

namespace core {

class AnswerMerge {
 public:
  // Tables of fewer pairs than "fewest_handed_on" are never big, whatever
  // the log's.
  explicit AnswerMerge(std::vector<AnswerScanner>& scanners,
                       size_t fewest_handed_on = 4096)
      : scanners_(scanners),
        fewest_handed_on_(fewest_handed_on),
        index_in_(scanners.size()) {}

  // While no scanner is at work: their new readers take their places and
  // their pairs are handed on.
  void hand_on();
  // While the scanners are at work again: what was handed on, merged.
  void merge_handed_on();
  // The answers of all the scanners were given; their pairs are freed.
  // Once the readers are made, but not yet their SIDs' lists (most of the
  // answers' memory where readers serve many SIDs), "with_readers" (when
  // given) is called with them, so that what it adds can free its own
  // before those lists are made.
  AnswerStats finish(
      const std::function<void(AnswerStats& readers)>& with_readers = {});
  // The index among the answers' readers of the reader of index "index"
  // in "scanner", one of the scanners, once finish() made the readers.
  uint32_t reader_in_answers(const void* scanner, uint32_t index) const {
    return index_in_[static_cast<size_t>(
        static_cast<const AnswerScanner*>(scanner) - scanners_.data())][index];
  }

 private:
  // A scanner's pairs, handed on, with their CAIDs' counts.
  struct HandedOn {
    size_t scanner;
    PairTable pairs;
    CaidCounts caids;
  };

  // Every scanner's pairs, to be merged.
  void hand_on_tables();
  void take_new_readers();
  uint32_t log_reader(size_t scanner, uint32_t reader) const {
    return reader == AnswerScanner::kNoReader ? AnswerScanner::kNoReader
                                              : index_in_[scanner][reader];
  }
  void adopt(HandedOn& handed);
  void merge_tables();
  void keep_caids_of_sids_that_came();
  void take_sids(AnswerStats& stats);
  void take_time_bins(AnswerStats& stats) const;
  // Gives up the scanners' lists of CA systems as it takes them.
  void take_served_ca(AnswerStats& stats);

  std::vector<AnswerScanner>& scanners_;
  const size_t fewest_handed_on_;
  // The log's readers, by their index among the log's: the scanner and
  // index there of the first of each name.
  struct ReaderAt {
    uint32_t scanner, index;
  };
  const std::string& name_of(uint32_t reader) const {
    return scanners_[names_[reader].scanner]
        .reader_names_[names_[reader].index];
  }
  NameIndex index_of_name_;  // of names_
  std::vector<ReaderAt> names_;
  // Each scanner's readers' indexes among the log's, as far as taken.
  std::vector<std::vector<uint32_t>> index_in_;
  std::vector<HandedOn> handed_on_;
  PairTable pairs_;   // the log's, in order of first answer
  CaidCounts caids_;  // by the indexes in pairs_
};

}  // namespace core

#endif  // PELMORA_CORE_LOG_ANSWER_MERGE_H_
