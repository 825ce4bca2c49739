// SPDX-License-Identifier: MIT
// The report's log scanner, whose design scan.h explains: it turns the
// lines of a log, a piece at a time, into entries and CA entries. Its own
// line pass finds each piece's marked lines, or it is given them by the
// shared reading (shared_reading.h), whose threads make the passes; there,
// each thread's scanner keeps its pieces' sightings for ReportReading
// (report_reading.h) to merge in the log's order.

#ifndef PELMORA_CORE_LOG_LOG_SCANNER_H_
#define PELMORA_CORE_LOG_LOG_SCANNER_H_

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/bits.h"
#include "base/text.h"
#include "log/entries.h"
#include "log/line_pass.h"
#include "log/log_reader.h"
#include "log/marked_line.h"
#include "log/patterns.h"
#include "log/reader_cache.h"
#include "processing.h"

namespace core {

// A piece that one of a shared reading's scanners scanned, to be merged in
// the log's order (ReportReading, log/report_reading.h): its sightings, by
// that scanner's own reader indexes; the readers the scanner met first in
// it, which take its next indexes in their order; and the CA entries, by
// SID, that the scanner met first in it, in the order it met them. The
// merge reads the piece alone: the scanner is at work on the next ones.
struct ReportPiece {
  size_t scanner = 0;
  std::vector<EntriesWriter::Sighting> sightings;  // the first "count"
  size_t count = 0;
  std::vector<std::string> new_readers;
  std::vector<std::pair<uint16_t, CaEntry>> new_ca;
};

// The report's scan of a log's pieces, its entries and its CA entries by SID
// in order of first sighting.
using CaBySid = std::unordered_map<uint16_t, std::vector<CaEntry>>;
// Adds "entry" to the CA entries of "sid" unless they hold it already, and
// tells whether it was new.
inline bool add_ca_entry_once(CaBySid& ca_by_sid, uint16_t sid,
                              const CaEntry& entry) {
  std::vector<CaEntry>& seen = ca_by_sid[sid];
  if (std::find(seen.begin(), seen.end(), entry) != seen.end()) return false;
  seen.push_back(entry);
  return true;
}
inline LogScan log_scan_of(Entries entries, CaBySid& ca_by_sid) {
  LogScan scan{std::move(entries), {}, false};
  for (auto& [sid, ca_entries] : ca_by_sid) {
    scan.ca_entries.emplace(sid, std::move(ca_entries));
  }
  return scan;
}

class LogScanner {
 public:
  // Without "with_caids" the entries' CAIDs are all 0, which spares every
  // line reading its CAID where nothing will ask for it.
  LogScanner(bool dreambox_mode, bool with_ca_entries, LinePass collect_lines,
             size_t piece_size, bool with_caids = true)
      : dreambox_mode_(dreambox_mode),
        piece_size_(piece_size),
        marker_(sid_marker(dreambox_mode)),
        collect_lines_(collect_lines),
        with_ca_entries_(with_ca_entries),
        with_caids_(with_caids),
        recent_ca_(with_ca_entries ? size_t{1} << kRecentCaBits : 0) {}

  // Scans every line of "text", a piece at a time so that the marked lines
  // of a piece stay few and in the cache.
  void scan(std::string_view text) {
    for_each_piece(text, piece_size_, [this](std::string_view piece) {
      const size_t marked = collect_lines_(piece, marker_, marked_lines_);
      scan_marked(piece, marked_lines_.data(), marked);
    });
  }

  // Scans "piece", whole lines, whose "marked" lines the line pass found at
  // "lines": what scan() does with it after its own line pass.
  void scan_marked(std::string_view piece, const MarkedLine* lines,
                   size_t marked) {
    // A marked line has a sighting at most.
    if (sightings_.size() < marked) sightings_.resize(marked);
    const size_t sightings =
        (this->*scan_marked_lines_)(piece, lines, marked, sightings_.data());
    writer_.add({sightings_.data(), sightings});
  }

  // scan_marked() into "out", for a merge in the log's order: the piece's
  // sightings are kept there rather than added, by this scanner's reader
  // indexes, with the readers and CA entries it met first.
  void scan_marked_into(std::string_view piece, const MarkedLine* lines,
                        size_t marked, ReportPiece& out) {
    if (out.sightings.size() < marked) out.sightings.resize(marked);
    out.new_ca.clear();
    new_ca_ = &out.new_ca;
    const std::vector<std::string>& readers = entries_.readers();
    const size_t known = readers.size();
    out.count =
        (this->*scan_marked_lines_)(piece, lines, marked, out.sightings.data());
    new_ca_ = nullptr;
    out.new_readers.assign(readers.begin() + static_cast<ptrdiff_t>(known),
                           readers.end());
  }

  LogScan take() { return log_scan_of(std::move(entries_), ca_by_sid_); }

 private:
  // Scans the "marked" lines at "lines" of "text" into the sightings from
  // "first", and returns how many it wrote. The layout and whether CA
  // entries are kept are constants here, and so is all that depends on
  // them: without CA entries, a line's SID group need not be kept whole.
  template <bool kDreambox, bool kCaEntries, bool kCaids>
  size_t scan_marked_lines(std::string_view text, const MarkedLine* lines,
                           size_t marked, EntriesWriter::Sighting* first) {
    EntriesWriter::Sighting* next = first;
    for_each_marked_line(text, lines, marked,
                         [&](std::string_view line, const MarkedLine& mark) {
                           next += scan_line<kDreambox, kCaEntries, kCaids>(
                               line, mark, *next);
                         });
    return next - first;
  }

  using ScanMarkedLines = size_t (LogScanner::*)(std::string_view,
                                                 const MarkedLine*, size_t,
                                                 EntriesWriter::Sighting*);
  template <bool kDreambox, bool kCaEntries>
  static ScanMarkedLines scan_marked_lines_for(bool with_caids) {
    return with_caids
               ? &LogScanner::scan_marked_lines<kDreambox, kCaEntries, true>
               : &LogScanner::scan_marked_lines<kDreambox, kCaEntries, false>;
  }
  static ScanMarkedLines scan_marked_lines_for(bool dreambox_mode,
                                               bool with_ca_entries,
                                               bool with_caids) {
    if (dreambox_mode) {
      return with_ca_entries ? scan_marked_lines_for<true, true>(with_caids)
                             : scan_marked_lines_for<true, false>(with_caids);
    }
    return with_ca_entries ? scan_marked_lines_for<false, true>(with_caids)
                           : scan_marked_lines_for<false, false>(with_caids);
  }

  // What the reader cache knows of a line's reader, which also tells how
  // far into the line the bytes go that decide it: a line whose reader it
  // knows was read no further, nor one without a SID group.
  struct ReaderReading {
    std::optional<ReaderCache::CachedReader> known;
    size_t first_by;
    size_t token_end;
    size_t reached() const {
      return known ? std::max(token_end, known->unchecked_from)
                   : std::string_view::npos;
    }
  };
  ReaderReading look_up_reader(std::string_view line,
                               const std::optional<SidToken>& token,
                               size_t first_by) {
    return {token ? reader_cache_.find(line, first_by) : std::nullopt, first_by,
            token ? token->end : 0};
  }

  // Writes the sighting of the line, when it has a SID group, to
  // "sighting", with the reader the cache knew or the matcher finds, and
  // tells whether it did.
  template <bool kCaEntries, bool kCaids>
  bool keep_sighting(std::string_view line,
                     const std::optional<SidToken>& token,
                     const ReaderReading& reading,
                     EntriesWriter::Sighting& sighting) {
    if (!token) return false;
    sighting = {reading.known ? reading.known->reader_index
                              : reader_cache_.add(line, reading.first_by,
                                                  reader_matcher_, writer_),
                token->sid, kCaids ? caid_of(*token) : uint16_t{0}};
    if (kCaEntries) add_ca_entry(*token);
    return true;
  }

  template <bool kDreambox, bool kCaEntries, bool kCaids>
  bool scan_line(std::string_view line, const MarkedLine& marked,
                 EntriesWriter::Sighting& sighting) {
    return read_marked_line(
        line, marked, kDreambox, cleaned_,
        [this](std::string_view text, const std::optional<SidToken>& token,
               size_t first_by) {
          return look_up_reader(text, token, first_by);
        },
        [&](std::string_view text, const std::optional<SidToken>& token,
            const ReaderReading& reading) {
          return keep_sighting<kCaEntries, kCaids>(text, token, reading,
                                                   sighting);
        });
  }

  void add_ca_entry(const SidToken& token) {
    if (seen_recently(token)) return;
    const std::optional<uint32_t> caid = hex_value<4>(token.caid, 0xFFFF);
    const std::optional<uint32_t> provid = hex_value<6>(token.provid, 0xFFFFFF);
    if (!caid || !provid) return;  // no place for it in a service file
    const CaEntry entry{static_cast<uint16_t>(*caid), *provid};
    if (add_ca_entry_once(ca_by_sid_, token.sid, entry) && new_ca_) {
      new_ca_->push_back({token.sid, entry});
    }
  }

  // Whether a recent line had the same SID and the same CA text in the
  // card server's usual widths, "CCCC@PPPPPP". Most lines repeat one, and
  // comparing the text spares them reading its numbers and searching.
  bool seen_recently(const SidToken& token) {
    if (token.caid.size() != 4 || token.provid.size() != 6) return false;
    RecentCa text{0, 0, token.sid};
    std::memcpy(&text.head, token.caid.data(), sizeof text.head);
    std::memcpy(&text.tail, token.caid.data() + 7, sizeof text.tail);
    RecentCa& slot = recent_ca_[hash_bits(
        text.head ^ uint64_t{text.tail} << 16 ^ token.sid, kRecentCaBits)];
    if (slot == text) return true;
    slot = text;
    return false;
  }

  struct RecentCa {
    uint64_t head;  // "CCCC@PPP"
    uint32_t tail;  // "PPPP", the last four PROVID digits
    uint16_t sid;   // an empty slot's zero bytes are no CA text
    bool operator==(const RecentCa&) const = default;
  };

  const bool dreambox_mode_;
  const size_t piece_size_;
  const char marker_;
  const LinePass collect_lines_;
  std::vector<MarkedLine> marked_lines_;  // room for a piece's marked lines
  ReaderMatcher reader_matcher_;
  ReaderCache reader_cache_;
  std::string cleaned_;  // reused, so that a line costs no allocation
  Entries entries_;
  EntriesWriter writer_{entries_};
  // Room for a piece's sightings, kept from piece to piece.
  std::vector<EntriesWriter::Sighting> sightings_;
  const bool with_ca_entries_;
  const bool with_caids_;
  // scan_marked_lines for the layout, the CA entries and the CAIDs asked
  // for.
  const ScanMarkedLines scan_marked_lines_ =
      scan_marked_lines_for(dreambox_mode_, with_ca_entries_, with_caids_);
  CaBySid ca_by_sid_;
  // Where scan_marked_into() keeps the CA entries met first.
  std::vector<std::pair<uint16_t, CaEntry>>* new_ca_ = nullptr;
  static constexpr int kRecentCaBits = 14;
  // By a hash of the text; empty unless asked for.
  std::vector<RecentCa> recent_ca_;
};

}  // namespace core

#endif  // PELMORA_CORE_LOG_LOG_SCANNER_H_
