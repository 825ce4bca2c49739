// SPDX-License-Identifier: MIT
// The processing core: turns a card server's log and a saved channel page
// into the SID report. Start here: the window and the CLI include only this.

#ifndef PELMORA_CORE_PROCESSING_H_
#define PELMORA_CORE_PROCESSING_H_

#include <algorithm>
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace core {

// Every failure of the core. Its only content is the message, one of:
//   "<path>"                  the path names no regular file (missing, a
//                             directory, a FIFO, a device, or ""); nothing
//                             was opened
//   "<path>: <reason>"        the open or a read failed, with the system's
//                             description ("/x: Permission denied")
//   "standard input: <reason>"  a read of standard input failed
//                             (kStandardInputName)
//   "reader pattern: <reason>"  the regular expression engine failed, which
//                             only a broken PCRE2 library can make happen
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How failures name standard input when the log is read from it.
inline constexpr char kStandardInputName[] = "standard input";

// How the first line of a file written for the card server names an input
// file: without its directory ("/tmp/oscam.log" -> "oscam.log").
std::string file_name(const std::string& path);

// The four-digit upper-case form of "sid": 175 -> "00AF".
std::string sid_hex(uint16_t sid);

// One sighting of a SID in the log.
struct LogEntry {
  std::string hex;     // four hex digits, upper case, leading zeros kept
  std::string reader;  // the reader the line names, or "UNKNOWN"; may be ""
  // The CA system that asked: the hex digits before the layout's "@" or "&",
  // 0 when they do not fit 16 bits (0000 names no CA system either).
  uint16_t caid = 0;

  bool operator==(const LogEntry&) const = default;
};

// A set of SIDs, a bit each.
using SidSet = std::bitset<65536>;

// The key of a (reader, SID) pair: the reader's index in its list, then the
// SID.
inline uint64_t pair_key(uint32_t reader, uint16_t sid) {
  return uint64_t{reader} << 16 | sid;
}

// The CAID each (reader, SID) pair, by pair_key, was asked under most
// often; of two asked as often, the lower.
using PairCaids = std::unordered_map<uint64_t, uint16_t>;

// The entries of a log in line order. A busy log has millions of them, so
// each is kept as its 16-bit SID and the index of its reader among the
// distinct reader names, a few bytes a line and never copied as the sequence
// grows. The scanner writes them (log/entries.h); the report reads them
// through the two lists below.
class Entries {
 public:
  Entries();
  ~Entries();
  Entries(Entries&&) noexcept;
  Entries& operator=(Entries&&) noexcept;

  size_t size() const;
  // The distinct reader names, in the order of their first entry.
  const std::vector<std::string>& readers() const;
  // For each reader of readers(), its distinct SIDs in the order of their
  // first entry. Linear in size().
  std::vector<std::vector<uint16_t>> distinct_sids_by_reader() const;
  // For each (reader, SID) of the SIDs "sids" has, the CAID its entries
  // name most often. Linear in size().
  PairCaids most_asked_caids(const SidSet& sids) const;

 private:
  friend class EntriesWriter;
  friend LogEntry entry_at(const Entries& entries, size_t i);
  struct Storage;
  std::unique_ptr<Storage> storage_;
};

// A CA system and provider under which an ECM asked for a SID: the values of
// the hex digits after "(" (the CAID) and after the layout's "@" or "&" (the
// PROVID) of the line's SID group.
struct CaEntry {
  uint16_t caid;
  uint32_t provid;  // 24 bits; 0 means any provider

  bool operator==(const CaEntry&) const = default;
};

// The SIDs of a log in ascending order, each with its distinct CA entries in
// the order of their first sighting. A sighting whose CAID does not fit 16
// bits or whose PROVID does not fit 24 is left out, and so is a SID that has
// no other.
using CaEntries = std::map<uint16_t, std::vector<CaEntry>>;

// What one pass over a log gives.
struct LogScan {
  Entries entries;
  CaEntries ca_entries;  // only when asked for
  bool shrank = false;   // the log was cut while it was read: read in part
};

// SID key -> channel name, possibly empty. The key is the page's SID text
// without its spaces when that text holds none of the letters A-F and a-f
// ("175", "075" and "—" stay as written); otherwise the text read as one
// hexadecimal number (optional sign, optional "0x") in decimal without
// leading zeros ("00AF" -> "175", "-0x1F" -> "-31"). A SID of the log is
// looked up by its decimal form without leading zeros.
using SidMap = std::unordered_map<std::string, std::string>;

// The channel "sid_map" names "sid" with (by its decimal form), or "" when
// it names none or an empty one.
std::string_view channel_of(const SidMap& sid_map, uint16_t sid);

// The counts of the detailed report: each reader's distinct SIDs, a SID
// served by two readers counted twice; resolved when the map gives it a
// non-empty name. total == resolved + unresolved.
struct Stats {
  size_t total = 0;
  size_t resolved = 0;
  size_t unresolved = 0;

  bool operator==(const Stats&) const = default;
};

struct Report {
  std::vector<std::string> lines;  // no line-end characters
  Stats stats;
};

// Returns one entry per line of the log at "path" that carries a SID, in
// line order. The file is streamed, never held whole; invalid UTF-8 is
// dropped before a line is searched; LF, CR LF and a lone CR each end a line.
// The SID is the four digits of the leftmost match on the line of
//   \([0-9A-Fa-f]+@[0-9A-Fa-f]+/[0-9A-Fa-f]+/([0-9A-Fa-f]{4})/
// or, with "dreambox_mode", of the old layout's
//   \([0-9A-Fa-f]+&[0-9A-Fa-f]+/([0-9A-Fa-f]{4})/
// and the reader is the name captured by the leftmost match anywhere on the
// line of "\bby\s+(.+?)\s*\(" (Unicode word boundaries; "\s" is white
// space as Unicode's White_Space property has it, without U+180E), trimmed,
// or "UNKNOWN" when there is none.
// Throws Failure(path) when "path" names no regular file (nothing is opened),
// Failure("<path>: <reason>") when it cannot be opened or read.
Entries parse_log_file(const std::string& path, bool dreambox_mode);

// Throws as parse_log_file does when "path" names no regular file or cannot
// be opened; reads nothing. For a program that reads another input first
// and still tells of this one's failure first.
void check_readable(const std::string& path);

// Whether the file at "path" starts as an HTML page does: "<!DOCTYPE html",
// "<html" or "<table" in its first 1024 bytes, in any case. Throws as
// check_readable.
bool starts_as_html_page(const std::string& path);

// parse_log_file on a log already in memory.
Entries parse_log_text(std::string_view text, bool dreambox_mode);

// parse_log_file, and with "with_ca_entries" the CA entries of each SID from
// the same lines; without "with_caids" every entry's CAID is 0, as when no
// page shares a SID between channels. Reads standard input when "path" is
// std::nullopt, streamed like a file whatever it is; a read failure there
// throws Failure("standard input: <reason>"). The reading's work is shared
// out to "threads" threads (kEveryCore: one for each core the process may
// run on, up to eight); the result is the same for any count.
inline constexpr size_t kEveryCore = 0;
LogScan scan_log(const std::optional<std::string>& path, bool dreambox_mode,
                 bool with_ca_entries, bool with_caids = true,
                 size_t threads = kEveryCore);

// scan_log on a log already in memory.
LogScan scan_log_text(std::string_view text, bool dreambox_mode,
                      bool with_ca_entries);

// Returns the SID -> channel map of the saved LyngSat page at "html_path",
// read whole as UTF-8 with invalid bytes dropped and parsed leniently. Every
// table at any depth whose width is exactly "720" and whose border attribute
// is absent or has no value holds channels: of its rows at any depth all but
// the first two, those with four or more "td" cells. The first cell gives the
// key (see SidMap; a row whose text has a hex letter but is no number, or is
// empty, is skipped), the fourth the name through splitMixedName; later rows
// replace earlier ones. A cell's text is its text pieces, comments and
// script, style and template content left out, each trimmed of Unicode white
// space with line-breaking runs inside it turned into one space, joined with
// nothing between them. Malformed markup is never a failure. Throws like
// parse_log_file.
SidMap parse_html_mapping(const std::string& html_path);

// parse_html_mapping on a page already in memory.
SidMap parse_html_text(std::string_view html);

// How a channel page is read: by the 720-wide tables of parse_html_text, or
// by the structure of one site's own pages.
enum class PageLayout {
  kAuto,
  kTable720,
  kLyngSat,
  kKingOfSat,
  kFlySat,
  kSatBeams,
  kHeaders
};

// The layout a command line names: "auto", "table720", "lyngsat",
// "kingofsat", "flysat", "satbeams" or "headers" (any table whose header row
// names a SID and a channel-name column); nothing for any other name.
std::optional<PageLayout> page_layout_named(std::string_view name);

// The short name page_layout_named takes, and the site's own spelling for
// the site layouts ("KingOfSat"; "720-wide tables" for kTable720, "headed
// tables" for kHeaders).
std::string_view page_layout_name(PageLayout layout);
// Every short name, for a message: "auto, table720, ... or headers".
std::string page_layout_names();
std::string_view page_layout_title(PageLayout layout);

// One channel row of a page, as a site's reading finds it.
struct ChannelRow {
  std::string name;  // as the map stores it, never empty
  // The CA systems the row names, as the page writes them ("Conax",
  // "Irdeto 2", "VideoGuard"); none for a free-to-air channel.
  std::vector<std::string> ca_systems;
  bool free_to_air = false;           // the row says so
  std::vector<std::string> packages;  // where the page names them
  std::string transponder;  // frequency and polarisation: "10719.25 V"

  bool operator==(const ChannelRow&) const = default;
};

// Every channel row of a page for each SID, in the page's order: the map's
// name of a SID is its last row's.
using ChannelRows = std::unordered_map<uint16_t, std::vector<ChannelRow>>;

struct ChannelPage {
  SidMap sid_map;
  PageLayout layout;  // the reading that gave it, never kAuto
  size_t sids;        // its keys a log SID can match: "0" to "65535"
  ChannelRows rows;   // a site reading's; none from the 720-wide tables
  // How the page was read where not plainly: its characters read other than
  // as it declares, bytes that could not be read, nesting cut.
  std::vector<std::string> notes;

  bool operator==(const ChannelPage&) const = default;
};

// Reads the channel page at "html_path" by "layout". With kAuto, by the
// tables of parse_html_text, by each site's layout and by the tables' headers,
// and keeps the reading whose map has the most keys a log SID can match; on
// a tie, the tables of parse_html_text, so that a page that rule reads well
// keeps its map, then a site's, then the headers'. Where the headers' reading
// wins, a SID's rows that a site's reading found with the same names keep
// that reading's CA systems, packages and transponders. A site or headers
// reading reads the page's characters as browsers do (decode_page in
// page/charset.h: a byte-order mark, UTF-8, the single-byte set declared,
// windows-1252), and "notes" says where that is not as the page declares;
// its names are shown on one line, white space made one
// space, through splitMixedName; rows without a SID (1-5 digits, up to
// 65535) or a name are skipped. Throws like parse_html_mapping.
ChannelPage read_channel_page(const std::string& html_path, PageLayout layout);

// read_channel_page on a page already in memory.
ChannelPage read_channel_page_text(std::string_view html, PageLayout layout);

// Puts one space between a Latin letter, digit or one of "+-:?" and an
// adjacent Cyrillic letter (U+0400..U+04FF), left to right without overlaps:
// "HDКанал" -> "HD Канал", "A-Б-C" -> "A- Б-C".
std::string splitMixedName(const std::string& name);

// The channel each (reader, SID) of a log gets from a page. A SID the page
// names with one name gets it. A SID that several channels share, with more
// than one name, gets the row its pair's CAID and its reader point to:
// 1. the rows whose CA systems include the system of the CAID the pair was
//    asked under most often, if there are any; else the encrypted rows, if
//    any; else all its rows;
// 2. of those, the row whose packages most of the reader's other SIDs share
//    (counting only SIDs with one row on the page); of rows alike in that,
//    the one whose transponder most of them share;
// 3. of rows alike in both, the page's later row.
class ReaderChannels {
 public:
  // Every SID by its name in "sid_map", as a page without shared SIDs
  // gives it; so a map stands wherever its channels are asked for.
  ReaderChannels(const SidMap& sid_map);  // NOLINT: implicit on purpose

  // The choice for each pair of "caids" (the pairs asked under each CAID,
  // see PairCaids) among the rows of "page", with "sids_by_reader" (each
  // reader's distinct SIDs, by reader index) for the votes of step 2.
  // Refers to "page" from then on.
  ReaderChannels(const ChannelPage& page,
                 const std::vector<std::vector<uint16_t>>& sids_by_reader,
                 const PairCaids& caids);

  // The channel of "sid" for the reader of index "reader", "" when none.
  std::string_view channel(uint32_t reader, uint16_t sid) const;

  // The channel of "sid" asked under "caid" by any reader, for a service
  // file keyed by SID and CAID: the one most of the pairs asked under it
  // got, or by step 1 and 3 when no pair was asked under it most often.
  std::string_view channel_for_ca(uint16_t sid, uint16_t caid) const;

 private:
  const SidMap* sid_map_;
  const ChannelRows* rows_ = nullptr;
  std::unordered_map<uint64_t, std::string_view> chosen_;  // by pair_key
  std::unordered_map<uint32_t, std::string_view> by_ca_;   // SID << 16 | CAID
};

// The SIDs of "page" that more than one distinct name shares.
SidSet shared_sids(const ChannelPage& page);

// The choice of ReaderChannels for the report's entries.
ReaderChannels reader_channels(const ChannelPage& page, const Entries& entries);

// The items of "seq" in the order of their first occurrence, each once.
std::vector<std::string> unique_preserve(const std::vector<std::string>& seq);

// The report: each reader's distinct SIDs in order of first sighting, one
// "{dec} {hex} {channel}" line each ("=== {reader} ===" before them with
// "group_by_reader"; only the SIDs without a name with "only_unresolved"),
// or, with "group_hex" or "group_dec", each reader's SIDs as one
// comma-separated line under a "=== {reader} - HEX SID ===" or
// "=== {reader} - DEC SID ===" header, and all counts 0. Never throws.
Report build_results(const Entries& entries, const ReaderChannels& channels,
                     bool group_by_reader, bool only_unresolved, bool group_hex,
                     bool group_dec);

// A report written out whole, for a program to read, with the counts of the
// detailed report for the statistics line.
struct Document {
  std::string text;  // every line ends with a line feed
  Stats stats;
  std::vector<std::string> notes;  // what the text leaves out, and why
};

// The report as one JSON document:
//   {"readers": [{"reader": "r", "sids": [{"sid": 175, "hex": "00AF",
//     "channel": "Name"}, ...]}, ...],
//    "stats": {"total": 1, "resolved": 1, "unresolved": 0}}
// with the readers and SIDs of the detailed report, "channel" null where the
// map gives no name or an empty one. Every reader is listed, even when
// "only_unresolved" leaves it no SID. Never throws.
Document format_json(const Entries& entries, const ReaderChannels& channels,
                     bool only_unresolved);

// An oscam.srvid2 file of the SIDs in "scan.ca_entries" that "channels"
// names with a non-empty channel, in ascending order, one
//   SSSS:CAID[@PROVID][,CAID[@PROVID]]...|NAME|||
// line for each SID and name, with the CA entries that name was chosen for
// (ReaderChannels::channel_for_ca; the card server looks a line up by SID
// and CAID), in the order of their first: the SID and each CAID as four
// upper-case hex digits, "@" and the PROVID as six only when it is not 0,
// every "|" of the name written as "/". No line is longer than the card
// server reads whole (16,383 bytes): the CA entries that fit, then the name
// cut where a character ends, each cut told in the Document's notes.
// The comment line "# oscam.srvid2 written by {writer} from {log_name} and
// {page_name}: {N} services" comes first. The counts are those of the
// detailed report of "scan.entries". Never throws.
Document format_srvid2(const LogScan& scan, const ReaderChannels& channels,
                       std::string_view writer, std::string_view log_name,
                       std::string_view page_name);

// "Всего: {total} | Переведено: {resolved} | Не найдено: {unresolved}".
std::string format_stats(const Stats& stats);

// A second reading of the log, as the card server writes its answers to ECM
// requests: "...(CAID@PROVID/.../SID/...): <status> (<N> ms) by <reader>".

// A time on the log's own clock, as its answer lines' stamps give it (no
// time zone is assumed): a date and a time where they carry dates, else a
// time of the first day or of a day after it.
struct LogTime {
  bool dated = false;
  int64_t seconds = 0;  // since 1970-01-01 00:00, or the first day's 00:00
  auto operator<=>(const LogTime&) const = default;
};

// a + b, or the largest T where that does not fit: a count or a total of
// times stays at the top rather than wrap round.
template <typename T>
T saturating_add(T a, T b) {
  const T sum = a + b;
  return sum < a ? std::numeric_limits<T>::max() : sum;
}

// Answers by status: "found"; "cache1" to "cache3"; "not found"; "timeout";
// any status starting with "rejected"; any other ("sleeping", "fake" ...).
// A time beyond 4294967295 ms counts as that. The counts are "Count" wide:
// a reader's and the log's 64 bits; a (reader, SID) pair's 32, each
// stopping at 4,294,967,295 (the pair would need some 600 GB of log), so
// that a log of millions of pairs keeps them small.
template <typename Count>
struct BasicAnswerCounts {
  Count answers = 0;
  Count found = 0;
  Count cache = 0;
  Count not_found = 0;
  Count timeout = 0;
  Count rejected = 0;
  Count other = 0;
  uint32_t found_ms_max = 0;
  uint64_t found_ms_total = 0;

  // The found answers' average time in ms, rounded half up; nothing
  // without a found answer.
  std::optional<uint64_t> found_ms_average() const {
    if (found == 0) return std::nullopt;
    return found_ms_total / found +
           (found_ms_total % found >= found - found / 2);
  }
  // Adds the counts of "other", each stopping at the largest it can hold.
  template <typename OtherCount>
  void add(const BasicAnswerCounts<OtherCount>& other);
  // The same counts, 64 bits wide.
  operator BasicAnswerCounts<uint64_t>() const
      requires(!std::is_same_v<Count, uint64_t>) {
    return {answers,  found, cache,        not_found,     timeout,
            rejected, other, found_ms_max, found_ms_total};
  }
  bool operator==(const BasicAnswerCounts&) const = default;
};
using AnswerCounts = BasicAnswerCounts<uint64_t>;
using PairCounts = BasicAnswerCounts<uint32_t>;

template <typename Count>
template <typename OtherCount>
void BasicAnswerCounts<Count>::add(const BasicAnswerCounts<OtherCount>& other) {
  static_assert(sizeof(OtherCount) <= sizeof(Count));
  answers = saturating_add<Count>(answers, other.answers);
  found = saturating_add<Count>(found, other.found);
  cache = saturating_add<Count>(cache, other.cache);
  not_found = saturating_add<Count>(not_found, other.not_found);
  timeout = saturating_add<Count>(timeout, other.timeout);
  rejected = saturating_add<Count>(rejected, other.rejected);
  this->other = saturating_add<Count>(this->other, other.other);
  found_ms_total = saturating_add(found_ms_total, other.found_ms_total);
  found_ms_max = std::max(found_ms_max, other.found_ms_max);
}

// Kept to 48 bytes: a log can hold millions.
struct SidAnswers {
  uint16_t sid;
  // The CAID its answers were asked under most often, of two as often the
  // lower, a CAID past 16 bits counted as 0; for the SIDs the scan was asked
  // to count CAIDs of, else 0.
  uint16_t caid = 0;
  // Whether a found or cache answer came under a CAID of 16 bits and a
  // PROVID of 24, the ones a service file can name.
  bool served = false;
  PairCounts counts;

  bool operator==(const SidAnswers&) const = default;
};
static_assert(sizeof(SidAnswers) == 48);

// The found answers' times in bins of 100 ms: 0-99 ms, 100-199 ms, ...,
// 1,900-1,999 ms, and 2,000 ms or more in the last.
constexpr size_t kFoundTimeBins = 21;
constexpr uint32_t kFoundTimeBinMs = 100;
inline size_t found_time_bin(uint32_t ms) {
  return std::min<size_t>(ms / kFoundTimeBinMs, kFoundTimeBins - 1);
}

// How many found answers took the time of each bin, each count stopping at
// the largest it can hold. A log of a million readers has most readers'
// found answers in one bin, so the counts are that bin's alone until a
// second bin has one: 24 bytes rather than 21 counts.
template <typename Count>
class FoundTimeBins {
 public:
  FoundTimeBins() = default;
  FoundTimeBins(const FoundTimeBins& other) { *this = other; }
  FoundTimeBins& operator=(const FoundTimeBins& other) {
    if (this == &other) return *this;
    every_.reset(other.every_ ? new Bins(*other.every_) : nullptr);
    one_bin_ = other.one_bin_;
    one_count_ = other.one_count_;
    return *this;
  }
  FoundTimeBins(FoundTimeBins&&) noexcept = default;
  FoundTimeBins& operator=(FoundTimeBins&&) noexcept = default;

  Count operator[](size_t bin) const {
    if (every_) return (*every_)[bin];
    return bin == one_bin_ ? one_count_ : 0;
  }
  // Counts an answer of bin "bin" when it was found: with no branch on
  // "found" once two bins have counts, as the scanners count each answer.
  void count(size_t bin, bool found) {
    if (every_) [[likely]] {
      Count& count = (*every_)[bin];
      count += found && count != std::numeric_limits<Count>::max();
    } else if (found) {
      add(bin, 1);
    }
  }
  void add(size_t bin, Count count) {
    if (count == 0) return;
    if (!every_) {
      if (one_count_ == 0 || bin == one_bin_) {
        one_bin_ = static_cast<uint8_t>(bin);
        one_count_ = saturating_add(one_count_, count);
        return;
      }
      every_ = std::make_unique<Bins>();
      (*every_)[one_bin_] = one_count_;
    }
    (*every_)[bin] = saturating_add((*every_)[bin], count);
  }
  template <typename OtherCount>
  void add(const FoundTimeBins<OtherCount>& other) {
    for (size_t bin = 0; bin < kFoundTimeBins; ++bin) add(bin, other[bin]);
  }
  bool operator==(const FoundTimeBins& other) const {
    for (size_t bin = 0; bin < kFoundTimeBins; ++bin) {
      if ((*this)[bin] != other[bin]) return false;
    }
    return true;
  }

 private:
  using Bins = std::array<Count, kFoundTimeBins>;
  std::unique_ptr<Bins> every_;  // once two bins have counts
  Count one_count_ = 0;
  uint8_t one_bin_ = 0;
};

struct ReaderAnswers {
  std::string reader;
  AnswerCounts counts;
  std::vector<SidAnswers> sids;  // in order of their first answer
  // The distinct CA systems of the served answers, in order of first one.
  std::vector<CaEntry> served_ca;
  // How many found answers took the time of each bin; they sum to
  // counts.found.
  FoundTimeBins<uint64_t> found_time_bins{};
  // The times of its first and last answer, as the timeline counts them
  // (none where no answer had a time).
  std::optional<LogTime> first_answer{}, last_answer{};

  bool operator==(const ReaderAnswers&) const = default;
};

struct AnswerStats {
  // Each reader an answer names after " by ", in order of its first answer;
  // an answer naming several ("by a,b") counts for each.
  std::vector<ReaderAnswers> readers;
  // The answers that name no reader, when there are any; "reader" is "".
  std::optional<ReaderAnswers> no_reader;
  AnswerCounts totals;      // each answer once
  bool log_shrank = false;  // the log was cut while it was read

  bool operator==(const AnswerStats&) const = default;
};

// "2024-03-02 21:10:07", or of a time alone "21:10:07" on the first day
// and "+1 00:05:00" on the one after; without "with_seconds", to the
// minute ("2024-03-02 21:10").
std::string format_log_time(const LogTime& time, bool with_seconds);

// A reader's answers in one span of time, which starts at "start".
struct SpanAnswers {
  LogTime start;
  AnswerCounts counts;
  bool operator==(const SpanAnswers&) const = default;
};

// A reader's answers over time: its first and last answer's times, and its
// answers in each bin of the timeline's width it answered in, in order of
// time.
struct ReaderTimeline {
  std::string reader;  // "" for the answers that name none
  LogTime first, last;
  std::vector<SpanAnswers> bins;
  bool operator==(const ReaderTimeline&) const = default;
};

// The log's answers over time. An answer line counts at its own stamp or,
// without one, at the last answer line's stamp before it; those before any
// stamp are left out, counted in "unstamped". The bins are "bin_minutes"
// wide, which every span width choose_span() can choose is a whole number
// of.
struct Timeline {
  std::vector<ReaderTimeline> readers;  // in order of first answer
  std::optional<ReaderTimeline> no_reader;
  uint64_t unstamped = 0;
  uint32_t bin_minutes = 1;
  bool operator==(const Timeline&) const = default;
};

// The widths of span that --every takes, in minutes, by their names:
// 1m 5m 10m 15m 30m 1h 3h 6h 1d.
std::optional<uint32_t> span_minutes_named(std::string_view name);
std::string span_name(uint32_t minutes);
// "1m, 5m, ... or 1d", for a message.
std::string span_names();

// The smallest width that gives at most 100 spans from the timeline's
// first answer to its last (a day where none does).
uint32_t choose_span(const Timeline& timeline);

// A reader's answers in spans of "minutes" minutes (a whole number of its
// timeline's bins), which start at whole multiples of it from midnight;
// spans without answers are left out.
std::vector<SpanAnswers> spans_of(const ReaderTimeline& reader,
                                  uint32_t minutes);
// Calls visit(span) for each span of "minutes" minutes that "bins" (some
// of a reader's, whole spans of them) make, in turn, without a list of
// them.
void for_each_span(std::span<const SpanAnswers> bins, uint32_t minutes,
                   const std::function<void(const SpanAnswers&)>& visit);

// Every reader's bins of "timeline" as one reader's ("all readers"), in
// order of time: an answer naming several readers counts for each.
ReaderTimeline all_readers(const Timeline& timeline);

// What scan_answers gives, and the timeline of the same answers.
struct AnswersOverTime {
  AnswerStats stats;
  Timeline timeline;
};

// scan_answers (without CAIDs) and the answers' timeline, from one reading;
// with "every", its bins are spans of that many minutes.
AnswersOverTime scan_answers_over_time(const std::optional<std::string>& path,
                                       bool dreambox_mode,
                                       std::optional<uint32_t> every = {},
                                       size_t threads = kEveryCore);

// Whether scan_answers gives each reader's first and last answer's times
// (ReaderAnswers::first_answer and last_answer): reading every line's stamp
// for them takes about a tenth of its time and some 50 bytes a reader, which
// what shows no times (oscam.services) is spared.
enum class AnswerTimes { kKept, kLeftOut };

// The answers of the log at "path" (standard input when std::nullopt),
// streamed like scan_log. A line is an answer when it has the SID group of
// scan_log (same layouts, line ends and dropped bytes) and, after that
// group, the first "):" is followed by optional white space, a status text,
// white space and "(N ms)". Its readers are the comma-separated parts of the
// label that " by " right after the time starts, up to the first white
// space, "(" or the line's end. The answers of the SIDs of "caid_sids"
// (shared_sids of the page, for ReaderChannels) are counted under their
// CAIDs too. Memory grows with readers times SIDs, never with lines. Throws
// like scan_log, and shares its work out to "threads" threads likewise.
AnswerStats scan_answers(const std::optional<std::string>& path,
                         bool dreambox_mode, const SidSet* caid_sids = nullptr,
                         size_t threads = kEveryCore,
                         AnswerTimes times = AnswerTimes::kKept);

// scan_answers, where the SIDs whose answers count their CAIDs come while
// the log is read ("caid_sids", from a page read beside it): until they
// come, every SID's answers count theirs, and at the end only those of the
// SIDs that came are kept. Their failure is thrown once the log is read.
AnswerStats scan_answers(const std::optional<std::string>& path,
                         bool dreambox_mode,
                         std::shared_future<SidSet> caid_sids, size_t threads,
                         AnswerTimes times = AnswerTimes::kKept);

// scan_answers on a log already in memory.
AnswerStats scan_answers_text(std::string_view text, bool dreambox_mode,
                              const SidSet* caid_sids = nullptr);

// The choice of ReaderChannels for the answers' readers (by their index in
// "answers.readers", the answers without a reader after them), each
// (reader, SID) by the CAID its answers were asked under most often, which
// the scan counts for the SIDs shared_sids(page) gives it.
ReaderChannels reader_channels(const ChannelPage& page,
                               const AnswerStats& answers);

// Gives each (reader, SID) of "answers" whose SID "caid_sids" holds the
// CAID the report's entries of the same log name most often for the reader
// of its name, 0 where they name none: for a reading of the log that counts
// no CAIDs, as the window's, what scan_answers with "caid_sids" counts
// where both read a line's reader alike.
void caids_from_entries(const Entries& entries, const SidSet& caid_sids,
                        AnswerStats& answers);

// What the window reads of a log: the report's entries with each SID's CA
// entries (for oscam.srvid2), the answers and their timeline.
struct LogAndAnswers {
  LogScan scan;
  AnswerStats answers;
  Timeline timeline;  // of the answers, in the spans choose_span() picks
};

// scan_log with CA entries and scan_answers of the log at "path", from one
// reading of it whose work a thread for each core shares, two to eight.
// Throws like parse_log_file.
LogAndAnswers scan_log_and_answers(const std::string& path, bool dreambox_mode);

// Where an output goes, piece by piece as it is formatted, so that no
// output is ever held whole: a file, standard output, or a text.
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  virtual void write(std::string_view text) = 0;
};

// The sink that keeps what it is given in "text".
class StringSink : public OutputSink {
 public:
  void write(std::string_view piece) override { text.append(piece); }
  std::string text;
};

// Throws Failure("<path>: is also an input") when "path" names the
// same file (device and inode, through any links) as one of "input_paths"
// or, with "standard_input", as standard input. To be called before any
// input is read.
void check_not_an_input(const std::string& path,
                        const std::vector<std::string>& input_paths,
                        bool standard_input);

// Output to "path" (the command line's -o FILE, the window's saving),
// written as it is formatted:
// - the file standard output or standard error writes to (/dev/stdout,
//   ">> r.txt" and -o r.txt) is written as that stream;
// - a descriptor's name (/dev/fd/3, /proc/self/fd/3, or a link to one) is
//   written through that descriptor, as ">>" would, never its file
//   replaced;
// - a file that is no regular file (a terminal, a FIFO, a device) is opened
//   and written, as ">" would;
// - a regular file, new or old, is written as a new file beside it (beside
//   the file its symbolic links end at, dangling or not, so that links stay
//   links), with the old file's mode and, where the user may set them, its
//   owner and group, or the mode the umask gives, and renamed over it by
//   commit(). An old file the user may not write is refused, as ">"
//   refuses it. The new file is removed when the output ends without
//   commit(), and when any signal that ends the program by default and
//   can be caught does (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ, ...).
// Any failure throws Failure("<path>: <reason>"), a regular "path"
// as it was; a write that takes nothing is told as a full disk.
class OutputFile : public OutputSink {
 public:
  explicit OutputFile(const std::string& path);
  // Output to "stream" (stdout), its failures told as "<name>: <reason>".
  OutputFile(FILE* stream, const std::string& name);
  ~OutputFile() override;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void write(std::string_view text) override;
  // Writes out what is buffered; a regular file then replaces "path".
  void commit();

 private:
  struct Target;
  std::unique_ptr<Target> target_;
};

// Writes the answers as a table for a terminal to "out": a header line,
// then each reader's row and under it one indented row per SID with its
// channel from "page" (nullptr without one), the "no reader" row last.
// Every line ends with a line feed. The reader column is as wide as the
// widest label up to 40 characters; a longer label pushes only its own
// row's counts to the right.
void write_answer_table(const AnswerStats& stats, const ReaderChannels* page,
                        OutputSink& out);

// Writes the answers as one JSON document and a line feed to "out":
//   {"readers": [{"reader": "r", "answers": 9, "found": 7, "cache": 1,
//     "not_found": 1, "timeout": 0, "rejected": 0, "other": 0,
//     "found_ms": {"avg": 245, "max": 1250}, "sids": [{"sid": 61200,
//     "hex": "EF10", "channel": "RTL HD", "answers": ..., "found_ms": ...}]}],
//    "no_reader": {the counts and "sids"} or null}
// without white space between the items. "found_ms" null without a found
// answer, "channel" null without a name or without "page".
void write_answer_json(const AnswerStats& stats, const ReaderChannels* page,
                       OutputSink& out);

// Writes the answers over time as a table for a terminal to "out": the
// header line, then each reader's row (its counts of "stats" and its first
// and last answer's times) and under it one indented row per span of
// "span_minutes" in which it answered, in the order of --stats, the "no
// reader" row last.
// Its rows are made on "threads" threads (kEveryCore: as the log's reading
// takes them), a few thousand at a time: a timeline can have hundreds of
// thousands of spans.
void write_timeline_table(const AnswerStats& stats, const Timeline& timeline,
                          uint32_t span_minutes, OutputSink& out,
                          size_t threads = kEveryCore);

// The same as one JSON document and a line feed:
//   {"every": "5m", "readers": [{"reader": "r", "first": "2024-03-02
//   20:15:07", "last": ..., "spans": [{"start": "2024-03-02 20:15",
//   "answers": 12, "found": 9, ..., "found_ms": {"avg": 310, "max": 920}}]}],
//   "no_reader": {the same without "reader"} or null}
// "first" and "last" are null for a reader none of whose answers had a
// time.
void write_timeline_json(const AnswerStats& stats, const Timeline& timeline,
                         uint32_t span_minutes, OutputSink& out);

// "answers: N | found: N | cache: N | not found: N | timeout: N |
// rejected: N | other: N".
std::string format_answer_totals(const AnswerCounts& counts);

// Writes an oscam.services file to "out": a "[label]" section with "caid=",
// "provid=" and "srvid=" lists for each reader with a served SID, in reader
// order; with "page", comment lines naming its SIDs' channels before each
// section. The label is the reader's in lower case with every byte but a-z,
// 0-9, "_", "." and "-" made "_", at most 63 bytes, "_2", "_3" ... added to
// repeats. The first line is "# oscam.services written by {writer} from
// {log_name}: {N} groups". No line is longer than the card server reads:
// a channel comment is cut short, a list ends with its last whole item that
// fits. Returns notes of what the card server will not read of it.
std::vector<std::string> write_services(const AnswerStats& stats,
                                        const ReaderChannels* page,
                                        std::string_view writer,
                                        std::string_view log_name,
                                        OutputSink& out);

}  // namespace core

#endif  // PELMORA_CORE_PROCESSING_H_
