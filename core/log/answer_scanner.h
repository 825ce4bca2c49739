// SPDX-License-Identifier: MIT
// The answers' scanner: it counts each reader's answers to each SID, a piece
// at a time, with the report's line pass and SID group (answer.h tells its
// design and shortcuts); AnswerMerge (log/answer_merge.h) merges what
// several scanners counted of one log, each from its own pieces.

#ifndef PELMORA_CORE_LOG_ANSWER_SCANNER_H_
#define PELMORA_CORE_LOG_ANSWER_SCANNER_H_

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bits.h"
#include "base/name_index.h"
#include "base/storage.h"
#include "base/text.h"
#include "log/answer.h"
#include "log/caid_counts.h"
#include "log/line_pass.h"
#include "log/log_reader.h"
#include "log/marked_line.h"
#include "log/pair_table.h"
#include "log/patterns.h"
#include "log/stamp.h"
#include "log/timeline.h"
#include "processing.h"

namespace core {

// On cache lines of its own: each thread writes to its own scanner
// at every answer.
class alignas(64) AnswerScanner {
 public:
  // Merges what several scanners counted of one log (log/answer_merge.h).
  friend class AnswerMerge;

  // The answers of the SIDs of "caid_sids" (none with nullptr) are counted
  // under their CAIDs too; with "coming_caid_sids" (valid), those of the
  // SIDs it gives, which may come while the log is read (until then every
  // SID's are, and AnswerMerge keeps those of the SIDs that came).
  explicit AnswerScanner(bool dreambox_mode,
                         LinePass pass = fastest_line_pass(),
                         const SidSet* caid_sids = nullptr,
                         std::shared_future<SidSet> coming_caid_sids = {})
      : dreambox_mode_(dreambox_mode),
        marker_(sid_marker(dreambox_mode)),
        collect_lines_(pass),
        caid_sids_(caid_sids),
        coming_caid_sids_(std::move(coming_caid_sids)) {}

  // Scans "text", whole lines, a piece at a time, each under a stamp of
  // its own after the last.
  void scan(std::string_view text, size_t piece_size = kPieceSize) {
    for_each_piece(text, piece_size, [this](std::string_view piece) {
      scan_piece(piece);
      ++stamp_;
    });
  }

  // Scans "piece", whole lines.
  void scan_piece(std::string_view piece) {
    const size_t marked = collect_lines_(piece, marker_, marked_lines_);
    scan_marked(piece, marked_lines_.data(), marked);
  }

  // Scans "piece", whole lines, whose "marked" lines the line pass found at
  // "lines": what scan_piece() does with it after its own line pass.
  void scan_marked(std::string_view piece, const MarkedLine* lines,
                   size_t marked) {
    pending_.clear();
    look_for_caid_sids();
    if (timed_) timed_->start_piece(stamp_);
    for_each_marked_line(
        piece, lines, marked,
        [this](std::string_view line, const MarkedLine& mark) {
          read_marked_line(line, mark, dreambox_mode_, cleaned_, read_answer_of,
                           [this](std::string_view text,
                                  const std::optional<SidToken>& token,
                                  const AnswerReading& reading) {
                             note_answer(text, token, reading);
                           });
        });
    count_piece();
    if (timed_) timed_->end_piece();
  }

  // The log is read: what was only for reading it is given up before the
  // answers are made (the readers' table alone is 4 MB of a log of 200,000
  // readers).
  void finish_reading() {
    reader_indexes_ = {};
    free_storage(pending_);
    free_storage(marked_lines_);
  }

  // The text scan() or scan_piece() is given next comes after all text
  // given under a lower stamp and before all text under a higher one,
  // whatever scanner has it.
  void set_stamp(uint64_t stamp) { stamp_ = stamp; }

  // Counts the answers over time too, in spans of "every" minutes when it
  // is given, or without "with_bins" each reader's first and last answer
  // alone (log/timeline.h); timed_counts() has them, by the scanner's
  // reader indexes.
  void keep_timeline(std::optional<uint32_t> every, bool with_bins) {
    timed_.emplace(every, with_bins);
  }
  TimedCounts& timed_counts() { return *timed_; }

 private:
  // What a line says of its answer: the answer after the line's SID group,
  // when it has both, and how far into the line it was read.
  struct AnswerReading {
    std::optional<Answer> answer;
    size_t token_end;
    size_t reached() const {
      return answer ? token_end + answer->end : std::string_view::npos;
    }
  };
  static AnswerReading read_answer_of(std::string_view line,
                                      const std::optional<SidToken>& token,
                                      size_t /*first_by*/) {
    return token
               ? AnswerReading{read_answer(line.substr(token->end)), token->end}
               : AnswerReading{std::nullopt, 0};
  }

  // Takes the SIDs whose answers count their CAIDs once they have come:
  // asked once a piece, and no more once they are here.
  void look_for_caid_sids() {
    if (!coming_caid_sids_.valid() || caid_sids_ != nullptr) return;
    if (coming_caid_sids_.wait_for(std::chrono::seconds(0)) ==
        std::future_status::ready) {
      caid_sids_ = &coming_caid_sids_.get();
      every_caid_ = false;
    }
  }

  // Notes the line's answer, when it has one, to be counted with the piece.
  void note_answer(std::string_view line, const std::optional<SidToken>& token,
                   const AnswerReading& reading) {
    if (!reading.answer) return;
    if (timed_) note_stamp(line, *token);
    count_answer(*token, *reading.answer);
  }

  // The stamp of the line whose SID group is "token", when it has one,
  // which its answers and those of the next lines without one count at.
  void note_stamp(std::string_view line, const SidToken& token) {
    // The group starts with the "(" before its CAID.
    const size_t group = static_cast<size_t>(token.caid.data() - line.data());
    const std::optional<Stamp> stamp =
        stamp_reader_.read(line.substr(0, group == 0 ? 0 : group - 1));
    if (stamp) timed_->note_stamp(*stamp);
  }

  // Notes the answer for each reader its label names.
  void count_answer(const SidToken& token, const Answer& read) {
    std::optional<CaEntry> served;
    if (read.status == AnswerStatus::kFound ||
        read.status == AnswerStatus::kCache) {
      const std::optional<uint32_t> caid = hex_value<4>(token.caid, 0xFFFF);
      const std::optional<uint32_t> provid =
          hex_value<6>(token.provid, 0xFFFFFF);
      if (caid && provid) {
        served = CaEntry{static_cast<uint16_t>(*caid), *provid};
      }
    }
    totals_.count(read.status, read.ms);
    bool named = false;
    std::string_view label = read.readers;
    while (true) {
      const size_t comma = std::min(find_byte(label, 0, ','), label.size());
      const std::string_view part = label.substr(0, comma);
      if (!part.empty()) {
        add(reader_index(part), token.sid, caid_of(token), read, served);
        named = true;
      }
      if (comma == label.size()) break;
      label.remove_prefix(comma + 1);
    }
    if (!named) add(kNoReader, token.sid, caid_of(token), read, served);
  }

  // The index of "name" in the readers, where it is added when it is new.
  uint32_t reader_index(std::string_view name) {
    // A log has a few readers: most lookups end in a small cache keyed by
    // the name's length and its first and last eight bytes, which are the
    // whole name up to sixteen bytes; a longer one is compared too.
    uint64_t head = 0, tail = 0;
    if (name.size() >= 8) {
      head = load_word(name.data());
      tail = load_word(name.data() + name.size() - 8);
    } else {
      for (const char c : name) head = head << 8 | static_cast<uint8_t>(c);
    }
    RecentReader& recent = recent_readers_[hash_bits(
        head ^ (tail << 1 | tail >> 63) ^ name.size(), kRecentReaderBits)];
    if (recent.index_plus_one != 0 && recent.head == head &&
        recent.tail == tail && recent.size == name.size() &&
        (name.size() <= 16 ||
         reader_names_[recent.index_plus_one - 1] == name)) {
      return recent.index_plus_one - 1;
    }
    const auto [index, added] = reader_indexes_.find_or_add(
        name, static_cast<uint32_t>(readers_.size()),
        [this](uint32_t i) -> std::string_view { return reader_names_[i]; });
    if (added) {
      reader_names_.emplace_back(name);
      readers_.push_back({stamp_, {}, {}});
    }
    recent = {head, tail, name.size(), index + 1};
    return index;
  }

  // Notes the answer for its reader and SID, to be counted with the piece.
  void add(uint32_t reader, uint16_t sid, uint16_t caid, const Answer& answer,
           const std::optional<CaEntry>& served) {
    const bool serves = served && reader != kNoReader;
    pending_.push_back({reader, answer.ms, sid, caid, answer.status, serves});
    if (timed_) timed_->add(reader, answer.status, answer.ms);
    if (!serves) return;
    std::vector<ServedCa>& served_ca = readers_[reader].served_ca;
    // Most answers of a reader repeat its last CA system.
    if (!served_ca.empty() && served_ca.back().ca == *served) return;
    if (std::none_of(
            served_ca.begin(), served_ca.end(),
            [&served](const ServedCa& s) { return s.ca == *served; })) {
      served_ca.push_back({*served, stamp_});
    }
  }

  // Counts the piece's answers in their tallies. A tally is where the time
  // goes when each answer looks its pair up and counts at once: the pairs
  // are random from line to line, and their memory is out of the nearest
  // cache. So each answer's slot is asked for 2 x kAhead answers before it
  // is counted, and the tally the slot names kAhead before; the lookup that
  // confirms it (or makes the pair) then finds both in the cache, and runs
  // in the order of the answers, which keeps the order of first answer.
  void count_piece() {
    constexpr size_t kAhead = 8;
    const size_t n = pending_.size();
    const auto ask_for_slot = [this](const PendingAnswer& answer) {
      pairs_.prefetch_slot(answer.reader, answer.sid);
    };
    const auto ask_for_tally = [this](PendingAnswer& answer) {
      answer.tally = pairs_.candidate(answer.reader, answer.sid);
      if (answer.tally == PairTable::kNoCandidate) return;
      pairs_.prefetch_tally(answer.tally);
      if (counts_caid(answer.sid)) [[unlikely]] {
        caid_answers_.prefetch(caid_key(answer.tally, answer.caid));
      }
    };
    for (size_t i = 0; i < std::min(n, 2 * kAhead); ++i) {
      ask_for_slot(pending_[i]);
    }
    for (size_t i = 0; i < std::min(n, kAhead); ++i) ask_for_tally(pending_[i]);
    for (size_t i = 0; i < n; ++i) {
      if (i + 2 * kAhead < n) ask_for_slot(pending_[i + 2 * kAhead]);
      if (i + kAhead < n) ask_for_tally(pending_[i + kAhead]);
      const PendingAnswer& answer = pending_[i];
      uint32_t index = answer.tally;
      if (index == PairTable::kNoCandidate ||
          !pairs_.holds(index, answer.reader, answer.sid)) {
        index = pairs_.index_of(answer.reader, answer.sid, stamp_);
      }
      Tally& tally = pairs_.tally(index);
      tally.count(answer.status, answer.ms);
      tally.served = tally.served || answer.serves;
      if (counts_caid(answer.sid)) [[unlikely]] {
        caid_answers_.add(caid_key(index, answer.caid));
      }
      // Without a branch on the status here too.
      TimeBins& bins = answer.reader == kNoReader
                           ? no_reader_time_bins_
                           : readers_[answer.reader].found_time_bins;
      bins.count(found_time_bin(answer.ms),
                 answer.status == AnswerStatus::kFound);
    }
  }

  // Whether the answers of "sid" count their CAIDs too.
  bool counts_caid(uint16_t sid) const {
    return every_caid_ || (caid_sids_ != nullptr && (*caid_sids_)[sid]);
  }

  // Each stopping at 4,294,967,295, as a pair's counts do, so that a
  // reader costs its scanner less.
  using TimeBins = FoundTimeBins<uint32_t>;

  // A CA system a reader served, with the stamp of its first answer.
  struct ServedCa {
    CaEntry ca;
    uint64_t stamp;
  };

  // The reader index of the answers that name none.
  static constexpr uint32_t kNoReader = kNoReaderIndex;

  // A reader's name is kept apart, as the answers take it over before
  // its state is read.
  struct ReaderState {
    uint64_t stamp;                   // of its first answer
    std::vector<ServedCa> served_ca;  // in order of first answer
    TimeBins found_time_bins;
  };

  // An answer for one reader, noted until its piece is counted.
  struct PendingAnswer {
    uint32_t reader;
    uint32_t ms;
    uint16_t sid;
    uint16_t caid;
    AnswerStatus status;
    bool serves;
    uint32_t tally = 0;  // its pair's likely index, once asked for
  };

  const bool dreambox_mode_;
  const char marker_;
  const LinePass collect_lines_;
  std::vector<MarkedLine> marked_lines_;
  std::string cleaned_;  // reused, so that a line costs no allocation
  std::vector<PendingAnswer> pending_;     // the piece's, reused likewise
  NameIndex reader_indexes_;               // of readers_, by their names
  std::vector<std::string> reader_names_;  // those of readers_
  std::vector<ReaderState> readers_;       // in order of first answer
  struct RecentReader {
    uint64_t head, tail;  // of the name, as reader_index reads them
    size_t size;
    uint32_t index_plus_one;  // 0 for an empty slot
  };
  static constexpr int kRecentReaderBits = 8;
  std::array<RecentReader, size_t{1} << kRecentReaderBits> recent_readers_{};
  PairTable pairs_;
  const SidSet* caid_sids_;
  std::shared_future<SidSet> coming_caid_sids_;
  bool every_caid_ = coming_caid_sids_.valid();  // until they come
  CaidCounts caid_answers_;  // by the pairs' indexes in pairs_
  TotalTally totals_;
  TimeBins no_reader_time_bins_;
  uint64_t stamp_ = 0;
  std::optional<TimedCounts> timed_;  // with the timeline
  StampReader stamp_reader_;          // the lines' times, for timed_
};

// The answers' timeline of scanners that keep it, folded in the log's
// order: the pieces the scanners timed are handed on between the steps of a
// reading (hand_on) and folded while the next step's scans go on
// (fold_handed_on); finish() folds the last and adds every scanner's bins.
class TimedReading {
 public:
  TimedReading(std::vector<AnswerScanner>& scanners, TimelineBuilder& timeline)
      : scanners_(scanners), timeline_(timeline) {}

  void hand_on();
  void fold_handed_on();
  // Both at once, between the runs of a reading on one thread.
  void finish_step() {
    hand_on();
    fold_handed_on();
  }
  void finish();

 private:
  struct Timed {
    PieceTimeline piece;
    const AnswerScanner* scanner;
  };
  std::vector<AnswerScanner>& scanners_;
  TimelineBuilder& timeline_;
  std::vector<Timed> handed_on_;  // in the log's order
};

}  // namespace core

#endif  // PELMORA_CORE_LOG_ANSWER_SCANNER_H_
