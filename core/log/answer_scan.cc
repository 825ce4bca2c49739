// SPDX-License-Identifier: MIT
// scan_answers: each reader's answers, read with the report's line pass and
// SID group.

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "base/bits.h"
#include "base/text.h"
#include "log/answer.h"
#include "log/line_pass.h"
#include "log/log_reader.h"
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

class AnswerScanner {
 public:
  explicit AnswerScanner(bool dreambox_mode,
                         LinePass pass = fastest_line_pass())
      : dreambox_mode_(dreambox_mode),
        marker_(dreambox_mode ? '&' : '@'),
        collect_lines_(pass) {}

  void scan(std::string_view text, size_t piece_size = kPieceSize) {
    for_each_piece(text, piece_size,
                   [this](std::string_view piece) { scan_piece(piece); });
  }

  // Scans "piece", whole lines.
  void scan_piece(std::string_view piece) {
    const size_t marked = collect_lines_(piece, marker_, marked_lines_);
    pending_.clear();
    for (size_t i = 0; i < marked; ++i) {
      const MarkedLine& line = marked_lines_[i];
      scan_line(piece.substr(line.start, line.length), line);
    }
    count_piece();
  }

  // The text scan() or scan_piece() is given next comes after all text
  // given under a lower stamp and before all text under a higher one,
  // whatever scanner has it.
  void set_stamp(uint64_t stamp) { stamp_ = stamp; }

  // The answers of all the text the scanners were given, in the order of
  // their stamps: what one scanner would have counted of it all.
  static AnswerStats merge(const std::vector<AnswerScanner>& parts);

 private:
  void scan_line(std::string_view line, const MarkedLine& marked) {
    std::optional<SidToken> token =
        find_sid(line, dreambox_mode_, marked.first_marker);
    std::optional<Answer> answer =
        token ? read_answer(line.substr(token->end)) : std::nullopt;
    // Dropping invalid bytes changes nothing before the first byte outside
    // ASCII, so the line is checked only when what was read reaches it.
    if (marked.first_non_ascii != std::string_view::npos) {
      const size_t read_to =
          token && answer ? token->end + answer->end : line.size();
      if (read_to > marked.first_non_ascii &&
          !is_valid_utf8(line.substr(marked.first_non_ascii))) {
        cleaned_.clear();
        append_valid_utf8(line, cleaned_);
        line = cleaned_;
        token = find_sid(line, dreambox_mode_);
        answer = token ? read_answer(line.substr(token->end)) : std::nullopt;
      }
    }
    if (!answer) return;
    const Answer read = *answer;
    std::optional<CaEntry> served;
    if (read.status == AnswerStatus::kFound ||
        read.status == AnswerStatus::kCache) {
      const std::optional<uint32_t> caid = hex_value<4>(token->caid, 0xFFFF);
      const std::optional<uint32_t> provid =
          hex_value<6>(token->provid, 0xFFFFFF);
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
        add(reader_index(part), token->sid, read, served);
        named = true;
      }
      if (comma == label.size()) break;
      label.remove_prefix(comma + 1);
    }
    if (!named) add(kNoReader, token->sid, read, served);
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
      readers_.push_back({std::string(name), stamp_, {}, {}});
    }
    recent = {head, tail, name.size(), index + 1};
    return index;
  }

  // Notes the answer for its reader and SID, to be counted with the piece.
  void add(uint32_t reader, uint16_t sid, const Answer& answer,
           const std::optional<CaEntry>& served) {
    const bool serves = served && reader != kNoReader;
    pending_.push_back({reader, answer.ms, sid, answer.status, serves});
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
  // cache. So the pairs are looked up kAhead answers before they are
  // counted, and their slots asked for kAhead before that, in the order of
  // the answers, which keeps the order of first answer.
  void count_piece() {
    constexpr size_t kAhead = 8;
    const size_t n = pending_.size();
    const auto look_up = [this](PendingAnswer& answer) {
      answer.tally = pairs_.index_of(answer.reader, answer.sid, stamp_);
      pairs_.prefetch_tally(answer.tally);
    };
    for (size_t i = 0; i < std::min(n, kAhead); ++i) look_up(pending_[i]);
    for (size_t i = 0; i < n; ++i) {
      if (i + 2 * kAhead < n) {
        pairs_.prefetch_slot(pending_[i + 2 * kAhead].reader,
                             pending_[i + 2 * kAhead].sid);
      }
      if (i + kAhead < n) look_up(pending_[i + kAhead]);
      const PendingAnswer& answer = pending_[i];
      Tally& tally = pairs_.tally(answer.tally);
      tally.count(answer.status, answer.ms);
      tally.served = tally.served || answer.serves;
    }
  }

  // The reader index of the answers that name none.
  static constexpr uint32_t kNoReader = 0xFFFFFFFE;

  struct ReaderState {
    std::string name;
    uint64_t stamp;  // of its first answer
    std::vector<CaEntry> served_ca;
    std::vector<uint64_t> served_ca_stamps;
  };

  // An answer for one reader, noted until its piece is counted.
  struct PendingAnswer {
    uint32_t reader;
    uint32_t ms;
    uint16_t sid;
    AnswerStatus status;
    bool serves;
    uint32_t tally = 0;  // its pair's index, once looked up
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
  Tally totals_;
  uint64_t stamp_ = 0;
};

AnswerStats AnswerScanner::merge(const std::vector<AnswerScanner>& parts) {
  // Each thing's first appearance: its stamp, then its place among those a
  // scanner made under that stamp; one scanner has each stamp.
  struct First {
    uint64_t stamp;
    size_t place;
    size_t part;
    size_t index;  // into the list it was gathered in
    bool operator<(const First& other) const {
      return stamp != other.stamp ? stamp < other.stamp : place < other.place;
    }
  };

  // The readers, each name once, in order of first answer.
  AnswerStats stats;
  std::unordered_map<std::string_view, uint32_t> merged_index;
  std::vector<std::vector<uint32_t>> index_in(parts.size());
  std::vector<First> readers;
  for (size_t p = 0; p < parts.size(); ++p) {
    for (size_t r = 0; r < parts[p].readers_.size(); ++r) {
      readers.push_back({parts[p].readers_[r].stamp, r, p, r});
    }
    index_in[p].resize(parts[p].readers_.size());
  }
  std::sort(readers.begin(), readers.end());
  for (const First& first : readers) {
    const std::string& name = parts[first.part].readers_[first.index].name;
    const auto [it, added] = merged_index.try_emplace(
        name, static_cast<uint32_t>(stats.readers.size()));
    if (added) stats.readers.push_back({name, {}, {}, {}});
    index_in[first.part][first.index] = it->second;
  }
  const auto merged_reader = [&](size_t part, uint32_t reader) {
    return reader == kNoReader ? kNoReader : index_in[part][reader];
  };

  // The pairs, summed where two scanners have one, in order of first answer.
  struct PairOf {
    size_t part;
    uint32_t reader;
    uint16_t sid;
    const Tally* tally;
  };
  std::vector<PairOf> pairs;
  std::vector<First> pair_firsts;
  for (size_t p = 0; p < parts.size(); ++p) {
    parts[p].pairs_.for_each(
        [&](uint32_t reader, uint16_t sid, const Tally& tally, uint64_t stamp) {
          pair_firsts.push_back({stamp, pairs.size(), p, pairs.size()});
          pairs.push_back({p, reader, sid, &tally});
        });
  }
  std::sort(pair_firsts.begin(), pair_firsts.end());
  std::unordered_map<uint64_t, size_t> merged_pair;
  std::vector<std::pair<uint64_t, Tally>> merged;  // key and tally, in order
  for (const First& first : pair_firsts) {
    const PairOf& pair = pairs[first.index];
    const uint64_t key =
        uint64_t{merged_reader(pair.part, pair.reader)} << 16 | pair.sid;
    const auto [it, added] = merged_pair.try_emplace(key, merged.size());
    if (added) merged.push_back({key, {}});
    merged[it->second].second.add(*pair.tally);
  }
  for (const auto& [key, tally] : merged) {
    const auto reader = static_cast<uint32_t>(key >> 16);
    ReaderAnswers* answers;
    if (reader == kNoReader) {
      if (!stats.no_reader) stats.no_reader.emplace();
      answers = &*stats.no_reader;
    } else {
      answers = &stats.readers[reader];
    }
    const AnswerCounts counts = tally.counts();
    add_counts(counts, answers->counts);
    answers->sids.push_back(
        {static_cast<uint16_t>(key & 0xFFFF), counts, tally.served});
  }

  // Each reader's CA systems, in order of first served answer.
  struct CaOf {
    uint32_t reader;
    CaEntry ca;
  };
  std::vector<CaOf> cas;
  std::vector<First> ca_firsts;
  for (size_t p = 0; p < parts.size(); ++p) {
    for (size_t r = 0; r < parts[p].readers_.size(); ++r) {
      const ReaderState& state = parts[p].readers_[r];
      for (size_t c = 0; c < state.served_ca.size(); ++c) {
        ca_firsts.push_back(
            {state.served_ca_stamps[c], cas.size(), p, cas.size()});
        cas.push_back({index_in[p][r], state.served_ca[c]});
      }
    }
  }
  std::sort(ca_firsts.begin(), ca_firsts.end());
  for (const First& first : ca_firsts) {
    const CaOf& ca = cas[first.index];
    std::vector<CaEntry>& served_ca = stats.readers[ca.reader].served_ca;
    if (std::find(served_ca.begin(), served_ca.end(), ca.ca) ==
        served_ca.end()) {
      served_ca.push_back(ca.ca);
    }
  }

  Tally totals;
  for (const AnswerScanner& part : parts) totals.add(part.totals_);
  stats.totals = totals.counts();
  return stats;
}

}  // namespace

std::optional<uint64_t> AnswerCounts::found_ms_average() const {
  if (found == 0) return std::nullopt;
  return found_ms_total / found + (found_ms_total % found >= found - found / 2);
}

AnswerStats scan_answers_text(std::string_view text, bool dreambox_mode) {
  return scan_answers_text_with(text, dreambox_mode, fastest_line_pass(),
                                kPieceSize);
}

AnswerStats scan_answers_text_with(std::string_view text, bool dreambox_mode,
                                   LinePass pass, size_t piece_size) {
  std::vector<AnswerScanner> parts;
  parts.emplace_back(dreambox_mode, pass);
  parts[0].scan(text, piece_size);
  return AnswerScanner::merge(parts);
}

AnswerStats scan_answers_with(const std::optional<std::string>& path,
                              bool dreambox_mode, size_t read_size) {
  // Two scanners take the pieces of each read in turn as they come free,
  // the first after reading the next run of lines, the second at once, so
  // that the read and the scan overlap and the two cores end together; the
  // pieces' stamps put the counts back in order.
  std::vector<AnswerScanner> parts;
  parts.emplace_back(dreambox_mode);
  parts.emplace_back(dreambox_mode);
  LogReader reader(path, read_size);
  std::optional<std::string_view> text = reader.next();
  std::vector<std::string_view> pieces;
  uint64_t stamp = 0;  // of the run's first piece
  while (text) {
    pieces.clear();
    for_each_piece(*text, kPieceSize, [&pieces](std::string_view piece) {
      pieces.push_back(piece);
    });
    std::atomic<size_t> next_piece = 0;
    const auto take_pieces = [&](AnswerScanner& part) {
      for (size_t i; (i = next_piece.fetch_add(1)) < pieces.size();) {
        part.set_stamp(stamp + i);
        part.scan_piece(pieces[i]);
      }
    };
    std::future<void> second;
    try {
      second = std::async(std::launch::async,
                          [&parts, &take_pieces] { take_pieces(parts[1]); });
    } catch (const std::system_error&) {
      // No second thread to be had (a process limit, a sandbox): the
      // first takes every piece, with the same stamps and counts.
    }
    const std::optional<std::string_view> following = reader.next();
    take_pieces(parts[0]);
    if (second.valid()) second.get();
    stamp += pieces.size();
    text = following;
  }
  return AnswerScanner::merge(parts);
}

AnswerStats scan_answers(const std::optional<std::string>& path,
                         bool dreambox_mode) {
  return scan_answers_with(path, dreambox_mode, kAnswerReadSize);
}

}  // namespace core
