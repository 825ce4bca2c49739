// SPDX-License-Identifier: MIT
// scan_answers: each reader's answers, read with the report's line pass and
// SID group.

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/text.h"
#include "log/answer.h"
#include "log/line_pass.h"
#include "log/patterns.h"
#include "log/pieces.h"
#include "processing.h"

namespace core {

namespace {

inline void count(const Answer& answer, AnswerCounts& counts) {
  static constexpr uint64_t AnswerCounts::*kByStatus[] = {
      &AnswerCounts::found,   &AnswerCounts::cache,    &AnswerCounts::not_found,
      &AnswerCounts::timeout, &AnswerCounts::rejected, &AnswerCounts::other};
  ++counts.answers;
  ++(counts.*kByStatus[static_cast<size_t>(answer.status)]);
  if (answer.status != AnswerStatus::kFound) return;
  counts.found_ms_total =
      counts.found_ms_total > std::numeric_limits<uint64_t>::max() - answer.ms
          ? std::numeric_limits<uint64_t>::max()
          : counts.found_ms_total + answer.ms;
  counts.found_ms_max = std::max(counts.found_ms_max, answer.ms);
}

// Where each SID of a reader is among its SIDs, plus one, or 0: blocks of
// 256 SIDs, made when one of them first comes, so that memory grows with the
// SIDs a reader answered for and a lookup is two loads.
class SidSlots {
 public:
  uint32_t& slot(uint16_t sid) {
    std::unique_ptr<Block>& block = blocks_[sid >> 8];
    if (!block) block = std::make_unique<Block>();
    return (*block)[sid & 0xFF];
  }

 private:
  using Block = std::array<uint32_t, 256>;
  std::array<std::unique_ptr<Block>, 256> blocks_;
};

class AnswerScanner {
 public:
  explicit AnswerScanner(bool dreambox_mode)
      : dreambox_mode_(dreambox_mode),
        marker_(dreambox_mode ? '&' : '@'),
        collect_lines_(fastest_line_pass()) {}

  void scan(std::string_view text) {
    while (!text.empty()) {
      const size_t piece = piece_length(text);
      const size_t marked =
          collect_lines_(text.substr(0, piece), marker_, marked_lines_);
      for (size_t i = 0; i < marked; ++i) {
        const MarkedLine& line = marked_lines_[i];
        scan_line(text.substr(line.start, line.length), line);
      }
      text.remove_prefix(piece);
    }
  }

  AnswerStats take() { return std::move(stats_); }

 private:
  void scan_line(std::string_view line, const MarkedLine& shape) {
    std::optional<SidToken> token =
        find_sid(line, dreambox_mode_, shape.first_marker);
    std::optional<Answer> answer =
        token ? read_answer(line.substr(token->end)) : std::nullopt;
    // Dropping invalid bytes changes nothing before the first byte outside
    // ASCII, so the line is checked only when what was read reaches it.
    if (shape.first_high != std::string_view::npos) {
      const size_t read_to =
          token && answer ? token->end + answer->end : line.size();
      if (read_to > shape.first_high &&
          !is_valid_utf8(line.substr(shape.first_high))) {
        cleaned_.clear();
        append_valid_utf8(line, cleaned_);
        line = cleaned_;
        token = find_sid(line, dreambox_mode_);
        answer = token ? read_answer(line.substr(token->end)) : std::nullopt;
      }
    }
    if (!answer) return;
    std::optional<CaEntry> served;
    if (answer->status == AnswerStatus::kFound ||
        answer->status == AnswerStatus::kCache) {
      const std::optional<uint32_t> caid = hex_value<4>(token->caid, 0xFFFF);
      const std::optional<uint32_t> provid =
          hex_value<6>(token->provid, 0xFFFFFF);
      if (caid && provid) {
        served = CaEntry{static_cast<uint16_t>(*caid), *provid};
      }
    }
    count(*answer, stats_.totals);
    bool named = false;
    std::string_view label = answer->readers;
    while (true) {
      const size_t comma = static_cast<size_t>(
          std::find(label.begin(), label.end(), ',') - label.begin());
      const std::string_view part = label.substr(0, comma);
      if (!part.empty()) {
        add(reader_index(part), token->sid, *answer, served);
        named = true;
      }
      if (comma == label.size()) break;
      label.remove_prefix(comma + 1);
    }
    if (!named) {
      if (!stats_.no_reader) stats_.no_reader.emplace();
      add(*stats_.no_reader, no_reader_slots_, token->sid, *answer, served);
    }
  }

  // The index of "name" in the readers, where it is added when it is new.
  uint32_t reader_index(std::string_view name) {
    // A log has a few readers: most lookups end in a small cache keyed by
    // the name's length and its first and last bytes, checked by the name.
    uint64_t head = 0, tail = 0;
    if (name.size() >= 8) {
      std::memcpy(&head, name.data(), 8);
      std::memcpy(&tail, name.data() + name.size() - 8, 8);
    } else {
      for (const char c : name) head = head << 8 | static_cast<uint8_t>(c);
    }
    const uint64_t hash = ((head ^ tail * 0x9E3779B97F4A7C15u) + name.size()) *
                          0xC2B2AE3D27D4EB4Fu;
    uint32_t& cached = recent_readers_[hash >> (64 - kRecentReaderBits)];
    if (cached != 0 && stats_.readers[cached - 1].reader == name) {
      return cached - 1;
    }
    const auto found = reader_indexes_.find(name);
    uint32_t index;
    if (found != reader_indexes_.end()) {
      index = found->second;
    } else {
      index = static_cast<uint32_t>(stats_.readers.size());
      reader_indexes_.emplace(name, index);
      stats_.readers.push_back({std::string(name), {}, {}, {}});
      sid_slots_.emplace_back();
    }
    cached = index + 1;
    return index;
  }

  void add(uint32_t reader, uint16_t sid, const Answer& answer,
           const std::optional<CaEntry>& served) {
    add(stats_.readers[reader], sid_slots_[reader], sid, answer, served);
  }

  void add(ReaderAnswers& reader, SidSlots& slots, uint16_t sid,
           const Answer& answer, const std::optional<CaEntry>& served) {
    uint32_t& slot = slots.slot(sid);
    if (slot == 0) {
      reader.sids.push_back({sid, {}, false});
      slot = static_cast<uint32_t>(reader.sids.size());
    }
    SidAnswers& sid_answers = reader.sids[slot - 1];
    count(answer, reader.counts);
    count(answer, sid_answers.counts);
    if (!served) return;
    sid_answers.served = true;
    // Most answers of a reader repeat its last CA system.
    if (!reader.served_ca.empty() && reader.served_ca.back() == *served) return;
    if (std::find(reader.served_ca.begin(), reader.served_ca.end(), *served) ==
        reader.served_ca.end()) {
      reader.served_ca.push_back(*served);
    }
  }

  const bool dreambox_mode_;
  const char marker_;
  const LinePass collect_lines_;
  std::vector<MarkedLine> marked_lines_;
  std::string cleaned_;  // reused, so that a line costs no allocation
  // Looked up by the label's text, without making a string of it.
  struct LabelHash {
    using is_transparent = void;
    size_t operator()(std::string_view label) const {
      return std::hash<std::string_view>()(label);
    }
  };
  std::unordered_map<std::string, uint32_t, LabelHash, std::equal_to<>>
      reader_indexes_;
  std::vector<SidSlots> sid_slots_;  // one for each reader
  static constexpr int kRecentReaderBits = 8;
  // Reader indexes plus one, or 0.
  std::array<uint32_t, size_t{1} << kRecentReaderBits> recent_readers_{};
  SidSlots no_reader_slots_;
  AnswerStats stats_;
};

}  // namespace

std::optional<uint64_t> AnswerCounts::found_ms_average() const {
  if (found == 0) return std::nullopt;
  return found_ms_total / found + (found_ms_total % found >= found - found / 2);
}

AnswerStats scan_answers_text(std::string_view text, bool dreambox_mode) {
  AnswerScanner scanner(dreambox_mode);
  scanner.scan(text);
  return scanner.take();
}

AnswerStats scan_answers(const std::optional<std::string>& path,
                         bool dreambox_mode) {
  AnswerScanner scanner(dreambox_mode);
  stream_log(path, [&scanner](std::string_view text) { scanner.scan(text); });
  return scanner.take();
}

}  // namespace core
