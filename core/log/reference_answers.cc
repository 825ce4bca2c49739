// SPDX-License-Identifier: MIT
// reference_answers: the answer scan's definition, written as plainly as it
// reads.

#include "log/reference_answers.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/unicode_regex.h"
#include "log/reference_scan.h"

namespace core {

namespace {

// Each cleaned line goes through two patterns: the layout finds the SID group and hands on the
// rest of the line, in which the answer pattern finds status, time and label. A line that fails
// either is skipped. An answer counts once in the totals, then in the ReaderTally of each
// non-empty part of its label, or in a separate one when no part names a reader, so readers'
// counts may add up to more than the totals. Readers and SIDs stay in order of first appearance,
// since the maps hold only their places in vectors that grow at the end.
enum class Status { kFound, kCache, kNotFound, kTimeout, kRejected, kOther };

// The SID group of each layout, then the rest of the line.
constexpr char kCurrentLayout[] =
    R"(\(([0-9A-Fa-f]+)@([0-9A-Fa-f]+)/[0-9A-Fa-f]+/([0-9A-Fa-f]{4})/(.*))";
// The groups stand in the same order as in the current layout, so the code after the match reads
// either one alike.
constexpr char kOldLayout[] =
    R"(\(([0-9A-Fa-f]+)&([0-9A-Fa-f]+)/([0-9A-Fa-f]{4})/(.*))";
// The answer in that rest: the first "):", white space, a status that
// starts with no white space and runs to the first white space that
// "(N ms)" follows, then " by " and the label up to white space, "(" or
// the end.
constexpr char kAnswer[] =
    R"(^.*?\):\s*(\S.*?)\s+\(([0-9]+) ms\)(?: by ([^\s(]*))?)";

// Exact and case-sensitive but for "rejected", which may have more text after it: "cache4" is
// kOther, "rejected xyz" is kRejected.
Status status_named(const std::string& status) {
  if (status == "found") return Status::kFound;
  if (status == "cache1" || status == "cache2" || status == "cache3") {
    return Status::kCache;
  }
  if (status == "not found") return Status::kNotFound;
  if (status == "timeout") return Status::kTimeout;
  if (status.rfind("rejected", 0) == 0) return Status::kRejected;
  return Status::kOther;
}

uint32_t milliseconds(const std::string& digits) {
  uint64_t value = 0;
  for (const char c : digits) {
    // Capping at each digit, not once at the end, keeps a digit run of any length from wrapping:
    // the largest step is 4294967295 * 10 + 9, which fits 64 bits. "4294967296" gives 4294967295,
    // and further digits leave it there.
    value = std::min<uint64_t>(value * 10 + (c - '0'),
                               std::numeric_limits<uint32_t>::max());
  }
  return static_cast<uint32_t>(value);
}

std::optional<uint32_t> hex_at_most(const std::string& digits, uint32_t max) {
  uint64_t value = 0;
  for (const char c : digits) {
    value = value * 16 + std::stoul(std::string(1, c), nullptr, 16);
    // Tested at each digit, so the value cannot grow past 64 bits however long the run. Leading
    // zeros cost nothing: with a max of 0xFFFF, "000500" gives 0x500 and "10000" gives nullopt.
    if (value > max) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

void count(AnswerCounts& counts, Status status, uint32_t ms) {
  ++counts.answers;
  switch (status) {
    case Status::kFound:
      ++counts.found;
      // The room left is compared before adding, as the sum itself would wrap; a full total stays
      // at its maximum.
      counts.found_ms_total =
          counts.found_ms_total > std::numeric_limits<uint64_t>::max() - ms
              ? std::numeric_limits<uint64_t>::max()
              : counts.found_ms_total + ms;
      counts.found_ms_max = std::max(counts.found_ms_max, ms);
      break;
    case Status::kCache:
      ++counts.cache;
      break;
    case Status::kNotFound:
      ++counts.not_found;
      break;
    case Status::kTimeout:
      ++counts.timeout;
      break;
    case Status::kRejected:
      ++counts.rejected;
      break;
    case Status::kOther:
      ++counts.other;
      break;
  }
}

// One reader's answers, its SIDs found through a map.
struct ReaderTally {
  ReaderAnswers answers;
  std::map<uint16_t, size_t> sid_places;
  // Each SID's answers under each CAID, by the SID's place.
  std::map<size_t, std::map<uint16_t, uint64_t>> caid_answers;

  void add(uint16_t sid, uint16_t caid, bool counts_caid, Status status,
           uint32_t ms, const std::optional<CaEntry>& served) {
    count(answers.counts, status, ms);
    if (status == Status::kFound) ++answers.found_time_bins[found_time_bin(ms)];
    // The size is taken before the push below, so it is the place the new SID is about to get; for
    // a known SID try_emplace leaves the old place alone.
    const auto [place, is_new] =
        sid_places.try_emplace(sid, answers.sids.size());
    if (is_new) answers.sids.push_back({sid, {}, false});
    // Bound only after the push, which may move the vector's elements.
    SidAnswers& sid_answers = answers.sids[place->second];
    count(sid_answers.counts, status, ms);
    if (counts_caid) {
      // The most asked, the lowest of those as often: the map is in CAID
      // order.
      std::map<uint16_t, uint64_t>& caids = caid_answers[place->second];
      ++caids[caid];
      // max_element keeps the first of equal counts: 0500 and 0D96 with three answers each give
      // 0500. Chosen anew at each answer, so it is current whenever the lines end.
      sid_answers.caid = std::max_element(caids.begin(), caids.end(),
                                          [](const auto& a, const auto& b) {
                                            return a.second < b.second;
                                          })
                             ->first;
    }
    if (!served) return;
    sid_answers.served = true;
    std::vector<CaEntry>& cas = answers.served_ca;
    // The linear search keeps the entries distinct and in the order they were first served.
    if (std::find(cas.begin(), cas.end(), *served) == cas.end()) {
      cas.push_back(*served);
    }
  }
};

}  // namespace

AnswerStats reference_answers(std::string_view text, bool dreambox_mode,
                              const SidSet* caid_sids) {
  static UnicodeRegex current(kCurrentLayout, "current layout");
  static UnicodeRegex old(kOldLayout, "old layout");
  static UnicodeRegex answer_pattern(kAnswer, "answer");
  std::vector<ReaderTally> readers;
  std::map<std::string, size_t> reader_places;
  std::optional<ReaderTally> no_reader;
  AnswerStats stats;
  for (const std::string& line : reference_lines(text)) {
    const auto group = (dreambox_mode ? old : current).groups(line);
    if (!group) continue;
    const std::string rest((*group)[3]);
    const auto answer = answer_pattern.groups(rest);
    if (!answer) continue;
    const Status status = status_named(std::string((*answer)[0]));
    const uint32_t ms = milliseconds(std::string((*answer)[1]));
    // The layout admits exactly four hex digits here, so stoul cannot throw and the value fits 16
    // bits.
    const uint16_t sid = static_cast<uint16_t>(
        std::stoul(std::string((*group)[2]), nullptr, 16));
    std::optional<CaEntry> served;
    const auto caid = hex_at_most(std::string((*group)[0]), 0xFFFF);
    const auto provid = hex_at_most(std::string((*group)[1]), 0xFFFFFF);
    // A CAID or provid out of range costs the answer only its served entry; it is still counted
    // below, under CAID 0 when the CAID is the one too large.
    if ((status == Status::kFound || status == Status::kCache) && caid &&
        provid) {
      served = CaEntry{static_cast<uint16_t>(*caid), *provid};
    }
    count(stats.totals, status, ms);
    const bool counts_caid = caid_sids != nullptr && (*caid_sids)[sid];
    std::string label(answer->size() > 2 ? (*answer)[2] : "");
    bool named = false;
    // An empty label takes one turn with an empty part and leaves "named" false, as does ",".
    // "a,,b" gives "a" and "b"; "a,a" counts the answer twice for one reader. The last part sets
    // "from" past the size, which ends the loop.
    for (size_t from = 0; from <= label.size();) {
      const size_t comma = std::min(label.find(',', from), label.size());
      const std::string part = label.substr(from, comma - from);
      from = comma + 1;
      if (part.empty()) continue;
      named = true;
      const auto [place, is_new] =
          reader_places.try_emplace(part, readers.size());
      if (is_new) readers.push_back({{part, {}, {}, {}, {}}, {}, {}});
      readers[place->second].add(sid, static_cast<uint16_t>(caid.value_or(0)),
                                 counts_caid, status, ms, served);
    }
    if (!named) {
      // Made at the first answer without a name, so that the result has no such reader when there
      // was none. It is passed no served entry, even for a found answer.
      if (!no_reader) no_reader = ReaderTally{{"", {}, {}, {}, {}}, {}, {}};
      no_reader->add(sid, static_cast<uint16_t>(caid.value_or(0)), counts_caid,
                     status, ms, std::nullopt);
    }
  }
  for (ReaderTally& reader : readers) {
    stats.readers.push_back(std::move(reader.answers));
  }
  if (no_reader) stats.no_reader = std::move(no_reader->answers);
  return stats;
}

}  // namespace core
