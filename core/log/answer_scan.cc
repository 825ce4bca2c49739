// SPDX-License-Identifier: MIT
// scan_answers: each reader's answers, read with the report's line pass and
// SID group.

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include <sched.h>

#include "base/bits.h"
#include "base/text.h"
#include "log/answer.h"
#include "log/caid_counts.h"
#include "log/line_pass.h"
#include "log/log_reader.h"
#include "log/log_scanner.h"
#include "log/marked_line.h"
#include "log/pair_table.h"
#include "log/patterns.h"
#include "processing.h"

namespace core {

namespace {

void add_counts(const AnswerCounts& from, AnswerCounts& to) {
  to.answers += from.answers;
  to.found += from.found;
  to.cache += from.cache;
  to.not_found += from.not_found;
  to.timeout += from.timeout;
  to.rejected += from.rejected;
  to.other += from.other;
  to.found_ms_total = saturating_add(to.found_ms_total, from.found_ms_total);
  to.found_ms_max = std::max(to.found_ms_max, from.found_ms_max);
}

// Reads of this size give each read's scan many pieces and a few
// milliseconds of work, against the thread's start.
constexpr size_t kAnswerReadSize = size_t{4} << 20;

// On cache lines of its own: the two threads each write to their own scanner
// at every answer.
class alignas(64) AnswerScanner {
 public:
  // The answers of the SIDs of "caid_sids" (none with nullptr) are counted
  // under their CAIDs too.
  explicit AnswerScanner(bool dreambox_mode,
                         LinePass pass = fastest_line_pass(),
                         const SidSet* caid_sids = nullptr)
      : dreambox_mode_(dreambox_mode),
        marker_(sid_marker(dreambox_mode)),
        collect_lines_(pass),
        caid_sids_(caid_sids) {}

  void scan(std::string_view text, size_t piece_size = kPieceSize) {
    for_each_piece(text, piece_size,
                   [this](std::string_view piece) { scan_piece(piece); });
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
    for (size_t i = 0; i < marked; ++i) {
      scan_line(piece.substr(lines[i].start, lines[i].length), lines[i]);
    }
    count_piece();
  }

  // The text scan() or scan_piece() is given next comes after all text
  // given under a lower stamp and before all text under a higher one,
  // whatever scanner has it.
  void set_stamp(uint64_t stamp) { stamp_ = stamp; }

  // The answers of all the text the scanners were given, in the order of
  // their stamps: what one scanner would have counted of it all. Their
  // pairs are freed as they are merged.
  static AnswerStats merge(std::vector<AnswerScanner>& parts);

 private:
  void scan_line(std::string_view line, const MarkedLine& marked) {
    struct Reading {
      std::optional<Answer> answer;
      size_t token_end;
      size_t reached() const {
        return answer ? token_end + answer->end : std::string_view::npos;
      }
    };
    const auto look = [](std::string_view text,
                         const std::optional<SidToken>& token, size_t) {
      return token ? Reading{read_answer(text.substr(token->end)), token->end}
                   : Reading{std::nullopt, 0};
    };
    read_marked_line(
        line, marked, dreambox_mode_, cleaned_, look,
        [this](std::string_view, const std::optional<SidToken>& token,
               const Reading& reading) {
          if (reading.answer) count_answer(*token, *reading.answer);
        });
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
         readers_[recent.index_plus_one - 1].name == name)) {
      return recent.index_plus_one - 1;
    }
    const auto found = reader_indexes_.find(name);
    uint32_t index;
    if (found != reader_indexes_.end()) {
      index = found->second;
    } else {
      index = static_cast<uint32_t>(readers_.size());
      reader_indexes_.emplace(name, index);
      readers_.push_back({std::string(name), stamp_, {}, {}, {}});
    }
    recent = {head, tail, name.size(), index + 1};
    return index;
  }

  // Notes the answer for its reader and SID, to be counted with the piece.
  void add(uint32_t reader, uint16_t sid, uint16_t caid, const Answer& answer,
           const std::optional<CaEntry>& served) {
    const bool serves = served && reader != kNoReader;
    pending_.push_back({reader, answer.ms, sid, caid, answer.status, serves});
    if (!serves) return;
    std::vector<CaEntry>& served_ca = readers_[reader].served_ca;
    // Most answers of a reader repeat its last CA system.
    if (!served_ca.empty() && served_ca.back() == *served) return;
    if (std::find(served_ca.begin(), served_ca.end(), *served) ==
        served_ca.end()) {
      served_ca.push_back(*served);
      readers_[reader].served_ca_stamps.push_back(stamp_);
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
      if (answer.tally != PairTable::kNone) pairs_.prefetch_tally(answer.tally);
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
      if (index == PairTable::kNone ||
          !pairs_.holds(index, answer.reader, answer.sid)) {
        index = pairs_.index_of(answer.reader, answer.sid, stamp_);
      }
      Tally& tally = pairs_.tally(index);
      tally.count(answer.status, answer.ms);
      tally.served = tally.served || answer.serves;
      if (caid_sids_ != nullptr && (*caid_sids_)[answer.sid]) [[unlikely]] {
        ++caid_answers_[caid_key(index, answer.caid)];
      }
      // Without a branch on the status here too.
      TimeBins& bins = answer.reader == kNoReader
                           ? no_reader_time_bins_
                           : readers_[answer.reader].found_time_bins;
      bins[found_time_bin(answer.ms)] += answer.status == AnswerStatus::kFound;
    }
  }

  // The steps of merge: the readers, each name once in order of first
  // answer, with each scanner's reader indexes in that list; the pairs,
  // summed where two scanners have one, in order of first answer; those
  // as each reader's SIDs; each reader's CA systems.
  static std::vector<std::vector<uint32_t>> merge_readers(
      const std::vector<AnswerScanner>& parts, AnswerStats& stats);
  static PairTable merge_pairs(
      std::vector<AnswerScanner>& parts,
      const std::vector<std::vector<uint32_t>>& index_in,
      CaidCounts& merged_caids);
  static void merge_sids(const PairTable& merged,
                         const CaidCounts& merged_caids, AnswerStats& stats);
  static void merge_time_bins(
      const std::vector<AnswerScanner>& parts,
      const std::vector<std::vector<uint32_t>>& index_in, AnswerStats& stats);
  static void merge_served_ca(
      const std::vector<AnswerScanner>& parts,
      const std::vector<std::vector<uint32_t>>& index_in, AnswerStats& stats);

  using TimeBins = std::array<uint64_t, kFoundTimeBins>;

  // The reader index of the answers that name none.
  static constexpr uint32_t kNoReader = 0xFFFFFFFE;

  struct ReaderState {
    std::string name;
    uint64_t stamp;  // of its first answer
    std::vector<CaEntry> served_ca;
    std::vector<uint64_t> served_ca_stamps;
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
  std::vector<PendingAnswer> pending_;  // the piece's, reused likewise
  // Looked up by the label's text, without making a string of it.
  struct LabelHash {
    using is_transparent = void;
    size_t operator()(std::string_view label) const {
      return std::hash<std::string_view>()(label);
    }
  };
  std::unordered_map<std::string, uint32_t, LabelHash, std::equal_to<>>
      reader_indexes_;
  std::vector<ReaderState> readers_;  // in order of first answer
  struct RecentReader {
    uint64_t head, tail;  // of the name, as reader_index reads them
    size_t size;
    uint32_t index_plus_one;  // 0 for an empty slot
  };
  static constexpr int kRecentReaderBits = 8;
  std::array<RecentReader, size_t{1} << kRecentReaderBits> recent_readers_{};
  PairTable pairs_;
  const SidSet* const caid_sids_;
  CaidCounts caid_answers_;  // by the pairs' indexes in pairs_
  TotalTally totals_;
  TimeBins no_reader_time_bins_{};
  uint64_t stamp_ = 0;
};

// The first answer of a reader or of a reader's CA system: its stamp, then
// its place among those its scanner met under that stamp; one scanner has
// each stamp.
struct FirstAnswer {
  uint64_t stamp;
  size_t place;
  size_t part;
  size_t index;  // in the list it was gathered in
  bool operator<(const FirstAnswer& other) const {
    return stamp != other.stamp ? stamp < other.stamp : place < other.place;
  }
};

std::vector<std::vector<uint32_t>> AnswerScanner::merge_readers(
    const std::vector<AnswerScanner>& parts, AnswerStats& stats) {
  std::vector<FirstAnswer> firsts;
  std::vector<std::vector<uint32_t>> index_in(parts.size());
  for (size_t p = 0; p < parts.size(); ++p) {
    for (size_t r = 0; r < parts[p].readers_.size(); ++r) {
      firsts.push_back({parts[p].readers_[r].stamp, r, p, r});
    }
    index_in[p].resize(parts[p].readers_.size());
  }
  std::sort(firsts.begin(), firsts.end());
  std::unordered_map<std::string_view, uint32_t> merged_index;
  for (const FirstAnswer& first : firsts) {
    const std::string& name = parts[first.part].readers_[first.index].name;
    const auto [it, added] = merged_index.try_emplace(
        name, static_cast<uint32_t>(stats.readers.size()));
    if (added) stats.readers.push_back({name, {}, {}, {}, {}});
    index_in[first.part][first.index] = it->second;
  }
  return index_in;
}

PairTable AnswerScanner::merge_pairs(
    std::vector<AnswerScanner>& parts,
    const std::vector<std::vector<uint32_t>>& index_in,
    CaidCounts& merged_caids) {
  // Each scanner's pairs are in order of first answer already: taking the
  // one whose next pair's stamp is lowest visits all in that order.
  // A scanner's next pair, with its stamp looked up once.
  struct Cursor {
    const PairTable* pairs;
    uint32_t next = 0;
    uint64_t stamp = 0;
    bool done() const { return next == pairs->size(); }
    void advance_to(uint32_t index) {
      next = index;
      if (!done()) stamp = pairs->stamp_of(next);
    }
  };
  std::vector<Cursor> cursors;
  for (const AnswerScanner& part : parts) {
    cursors.push_back({&part.pairs_});
    cursors.back().advance_to(0);
  }
  PairTable merged;
  // Each scanner's pairs' indexes in the merged table, for their CAIDs.
  std::vector<std::vector<uint32_t>> merged_index(parts.size());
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
    if (!parts[p].caid_answers_.empty()) merged_index[p].push_back(index);
    cursor.advance_to(cursor.next + 1);
  }
  for (size_t p = 0; p < parts.size(); ++p) {
    for (const auto& [key, count] : parts[p].caid_answers_) {
      merged_caids[caid_key(merged_index[p][key >> 16],
                            static_cast<uint16_t>(key))] += count;
    }
    parts[p].pairs_ = PairTable();
    parts[p].caid_answers_ = CaidCounts();
  }
  return merged;
}

void AnswerScanner::merge_sids(const PairTable& merged,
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
  merged.for_each([&](const Tally& tally, uint64_t) {
    ReaderAnswers& answers = answers_of(tally.reader);
    const AnswerCounts counts = tally.counts();
    add_counts(counts, answers.counts);
    const auto caid = caids.find(index++);
    answers.sids.push_back({tally.sid, counts, tally.served,
                            caid == caids.end() ? uint16_t{0} : caid->second});
  });
}

void AnswerScanner::merge_served_ca(
    const std::vector<AnswerScanner>& parts,
    const std::vector<std::vector<uint32_t>>& index_in, AnswerStats& stats) {
  struct CaOf {
    uint32_t reader;
    CaEntry ca;
  };
  std::vector<CaOf> cas;
  std::vector<FirstAnswer> firsts;
  for (size_t p = 0; p < parts.size(); ++p) {
    for (size_t r = 0; r < parts[p].readers_.size(); ++r) {
      const ReaderState& state = parts[p].readers_[r];
      for (size_t c = 0; c < state.served_ca.size(); ++c) {
        firsts.push_back(
            {state.served_ca_stamps[c], cas.size(), p, cas.size()});
        cas.push_back({index_in[p][r], state.served_ca[c]});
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
    const std::vector<AnswerScanner>& parts,
    const std::vector<std::vector<uint32_t>>& index_in, AnswerStats& stats) {
  const auto add = [](const TimeBins& from, TimeBins& to) {
    for (size_t i = 0; i < from.size(); ++i) to[i] += from[i];
  };
  for (size_t p = 0; p < parts.size(); ++p) {
    for (size_t r = 0; r < parts[p].readers_.size(); ++r) {
      add(parts[p].readers_[r].found_time_bins,
          stats.readers[index_in[p][r]].found_time_bins);
    }
    if (stats.no_reader) {
      add(parts[p].no_reader_time_bins_, stats.no_reader->found_time_bins);
    }
  }
}

AnswerStats AnswerScanner::merge(std::vector<AnswerScanner>& parts) {
  AnswerStats stats;
  const std::vector<std::vector<uint32_t>> index_in =
      merge_readers(parts, stats);
  CaidCounts merged_caids;
  const PairTable merged = merge_pairs(parts, index_in, merged_caids);
  merge_sids(merged, merged_caids, stats);
  merge_time_bins(parts, index_in, stats);
  merge_served_ca(parts, index_in, stats);
  TotalTally totals;
  for (const AnswerScanner& part : parts) totals.add(part.totals_);
  stats.totals = totals.counts();
  return stats;
}

}  // namespace

std::optional<uint64_t> AnswerCounts::found_ms_average() const {
  if (found == 0) return std::nullopt;
  return found_ms_total / found + (found_ms_total % found >= found - found / 2);
}

AnswerStats scan_answers_text(std::string_view text, bool dreambox_mode,
                              const SidSet* caid_sids) {
  return scan_answers_text_with(text, dreambox_mode, fastest_line_pass(),
                                kPieceSize, caid_sids);
}

AnswerStats scan_answers_text_with(std::string_view text, bool dreambox_mode,
                                   LinePass pass, size_t piece_size,
                                   const SidSet* caid_sids) {
  std::vector<AnswerScanner> parts;
  parts.emplace_back(dreambox_mode, pass, caid_sids);
  parts[0].scan(text, piece_size);
  return AnswerScanner::merge(parts);
}

namespace {

// The threads the window's reading of a log uses: one for each core this
// process may run on, at least two and at most four, past which the
// report's share, which one thread scans in order, sets the time. (The
// command line's answer modes keep to two, whose scanners' pair tables
// are what their memory grows with.)
size_t window_scan_threads() {
  cpu_set_t cores;
  const size_t usable = sched_getaffinity(0, sizeof cores, &cores) == 0
                            ? CPU_COUNT(&cores)
                            : std::thread::hardware_concurrency();
  return std::clamp<size_t>(usable, 2, 4);
}

// The line passes of a read's pieces still to be done, which every thread
// waits for before it scans: a mutex and a condition, since a read's pieces
// are few and each pass is long next to a lock.
class PassesLeft {
 public:
  explicit PassesLeft(size_t pieces) : left_(pieces) {}

  // Counts a pass as done however it ends, so that a thread whose pass
  // throws (out of memory) never leaves the others waiting for it.
  class Done {
   public:
    explicit Done(PassesLeft& passes) : passes_(passes) {}
    ~Done() {
      const std::lock_guard<std::mutex> lock(passes_.mutex_);
      if (--passes_.left_ == 0) passes_.none_left_.notify_all();
    }
    Done(const Done&) = delete;
    Done& operator=(const Done&) = delete;

   private:
    PassesLeft& passes_;
  };

  void wait_for_all() {
    std::unique_lock<std::mutex> lock(mutex_);
    none_left_.wait(lock, [this] { return left_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable none_left_;
  size_t left_;
};

// Each read is cut into pieces, and a thread for each of "parts" shares its
// work in three steps: the line pass of every piece, taken as they come
// free; with "report", the report's scan of all pieces in order, by the
// first thread after it has read the next run of lines; and the answers of
// the pieces, taken by the scanners as they come free. The first reads
// while the others scan, and the cores end together; the pieces' stamps
// put the answers back in order. Returns whether the log was cut while it
// was read.
// One read cut into pieces, with each piece's marked lines and how many;
// the room is kept from read to read.
struct ReadPieces {
  std::vector<std::string_view> pieces;
  std::vector<std::vector<MarkedLine>> lines;
  std::vector<size_t> marked;

  void cut(std::string_view text) {
    pieces.clear();
    for_each_piece(text, kPieceSize,
                   [this](std::string_view piece) { pieces.push_back(piece); });
    if (lines.size() < pieces.size()) lines.resize(pieces.size());
    marked.assign(pieces.size(), 0);
  }
};

// Runs work(p) on a thread of its own for each p from 1 to "parts" - 1, as
// many as the system gives: those started, or the caller alone, do all the
// work, with the same stamps and counts.
std::vector<std::future<void>> start_helpers(
    size_t parts, const std::function<void(size_t)>& work) {
  std::vector<std::future<void>> helpers;
  try {
    for (size_t p = 1; p < parts; ++p) {
      helpers.push_back(std::async(std::launch::async, work, p));
    }
  } catch (const std::system_error&) {
    // No further thread to be had: a process limit, a sandbox.
  }
  return helpers;
}

bool scan_reads(const std::optional<std::string>& path, size_t read_size,
                bool dreambox_mode, std::vector<AnswerScanner>& parts,
                LogScanner* report) {
  const LinePass collect_lines = fastest_line_pass();
  const char marker = sid_marker(dreambox_mode);
  LogReader reader(path, read_size);
  std::optional<std::string_view> text = reader.next();
  ReadPieces read;
  uint64_t stamp = 0;  // of the run's first piece
  while (text) {
    read.cut(*text);
    const size_t count = read.pieces.size();
    std::atomic<size_t> next_pass = 0, next_piece = 0;
    PassesLeft passes_left(count);
    const auto pass_pieces = [&] {
      for (size_t i; (i = next_pass.fetch_add(1)) < count;) {
        const PassesLeft::Done done(passes_left);
        read.marked[i] = collect_lines(read.pieces[i], marker, read.lines[i]);
      }
      passes_left.wait_for_all();
    };
    const auto take_pieces = [&](AnswerScanner& part) {
      for (size_t i; (i = next_piece.fetch_add(1)) < count;) {
        part.set_stamp(stamp + i);
        part.scan_marked(read.pieces[i], read.lines[i].data(), read.marked[i]);
      }
    };
    std::vector<std::future<void>> helpers =
        start_helpers(parts.size(), [&](size_t p) {
          pass_pieces();
          take_pieces(parts[p]);
        });
    pass_pieces();
    const std::optional<std::string_view> following = reader.next();
    if (report) {
      for (size_t i = 0; i < count; ++i) {
        report->scan_marked(read.pieces[i], read.lines[i].data(),
                            read.marked[i]);
      }
    }
    take_pieces(parts[0]);
    for (std::future<void>& helper : helpers) helper.get();
    stamp += count;
    text = following;
  }
  return reader.shrank();
}

}  // namespace

AnswerStats scan_answers_with(const std::optional<std::string>& path,
                              bool dreambox_mode, size_t read_size,
                              const SidSet* caid_sids) {
  std::vector<AnswerScanner> parts;
  parts.emplace_back(dreambox_mode, fastest_line_pass(), caid_sids);
  parts.emplace_back(dreambox_mode, fastest_line_pass(), caid_sids);
  // The reads' memory is freed before the merge's is taken.
  const bool shrank =
      scan_reads(path, read_size, dreambox_mode, parts, nullptr);
  AnswerStats stats = AnswerScanner::merge(parts);
  stats.log_shrank = shrank;
  return stats;
}

LogAndAnswers scan_log_and_answers_with(const std::string& path,
                                        bool dreambox_mode, size_t read_size,
                                        size_t threads) {
  LogScanner report(dreambox_mode, /*with_ca_entries=*/true,
                    fastest_line_pass(), kPieceSize);
  std::vector<AnswerScanner> parts;
  for (size_t p = 0; p < threads; ++p) parts.emplace_back(dreambox_mode);
  const bool shrank =
      scan_reads(path, read_size, dreambox_mode, parts, &report);
  LogAndAnswers read{report.take(), AnswerScanner::merge(parts)};
  read.scan.shrank = read.answers.log_shrank = shrank;
  return read;
}

LogAndAnswers scan_log_and_answers(const std::string& path,
                                   bool dreambox_mode) {
  return scan_log_and_answers_with(path, dreambox_mode, kAnswerReadSize,
                                   window_scan_threads());
}

AnswerStats scan_answers(const std::optional<std::string>& path,
                         bool dreambox_mode, const SidSet* caid_sids) {
  return scan_answers_with(path, dreambox_mode, kAnswerReadSize, caid_sids);
}

}  // namespace core
