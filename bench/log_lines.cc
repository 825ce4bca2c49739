// SPDX-License-Identifier: MIT
// The lines of the benchmark logs.

#include "log_lines.h"

#include <cstdio>

namespace bench {

namespace {

// Makes the text of the benchmark logs: a prefix with a time, then a kind of message chosen by a
// roll of 0 to 99, filled with names from the tables here and with random numbers. The tidy path
// keeps to one time format and one ECM layout, while the mixed path varies the prefix, the ECM
// group and the tail. All randomness comes from the caller's Random, whose state moves on with
// each draw, so adding or dropping a draw changes what is generated after it.
constexpr const char* kReaders[] = {"hdplus_local", "skyde_card",
                                    "emulator",     "cs.example-01,peer_fr2",
                                    "nds_local",    "ru_card"};
constexpr const char* kClients[] = {"dvbapiau", "livingroom", "oldbox",
                                    "client7",  "kitchen",    "anonymous"};
// Repeated entries are weights: "found" fills three of the seven places, so about 43 in 100
// answers have it.
constexpr const char* kStatuses[] = {"found",         "found",     "found",
                                     "cache1",        "not found", "timeout",
                                     "rejected group"};
constexpr const char* kChannels[] = {"RTL HD",     "Sky Cinema",
                                     "France 3",   "Первый канал HD",
                                     "TC Cult HD", "Sky Sports Main Event"};

// N is taken from the array itself, so an entry added to a table is drawn without any other
// change.
template <size_t N>
const char* pick(Random& random, const char* const (&items)[N]) {
  return items[random.below(N)];
}

void append_time(Random& random, std::string& line) {
  char text[40];
  // The mask keeps the last field at exactly eight hex digits; without it a 64-bit draw would
  // print up to sixteen.
  std::snprintf(text, sizeof text, "2024/03/%02zu %02zu:%02zu:%02zu %08llX ",
                1 + random.below(28), random.below(24), random.below(60),
                random.below(60),
                static_cast<unsigned long long>(random.next() & 0xFFFFFFFF));
  line += text;
}

// The shapes of logs people post: other client and reader names, reader
// sections or none, cut channel names and NCam's tail, syslog, time-only,
// remote and pasted (collapsed) prefixes, runs of ECM requests without an
// answer and of debug lines, and old-layout lines among the current ones.
constexpr const char* kMixedReaders[] = {
    "Reader-1",   "sky.v14.lokal1", "skyde_card,hdplus_local",
    "local",      "emulator",       "cs.example-01",
    "upc_direct", "[dvn]"};
constexpr const char* kMixedClients[] = {"1",        "anonymous", "tvheadend",
                                         "dvbapiau", "mumudvb",   "localuser"};
constexpr const char* kReaderSections[] = {" (P/1/2/2)", " (of 1 avail 1)", "",
                                           " (F/2/2/2)"};
constexpr const char* kTails[] = {" - RTL HD", " - Sky Cin", "",
                                  " - Первый канал HD (real 921 ms)",
                                  " - France 3"};

void append_mixed_prefix(Random& random, std::string& line) {
  const size_t shape = random.below(100);
  char text[80];
  // The bounds are running totals: 70 in 100 prefixes are plain, 10 syslog, 8 time-only, 6 remote
  // and 6 pasted. A roll of 83 is past 80 but below 88, so it is time-only.
  if (shape < 70) {
    append_time(random, line);
    line += "c      ";
  } else if (shape < 80) {
    // The syslog time and the log's own time after it are drawn separately and need not agree. A
    // one-digit day is padded with a space, not a zero.
    std::snprintf(text, sizeof text, "Mar %2zu %02zu:%02zu:%02zu box oscam: ",
                  1 + random.below(28), random.below(24), random.below(60),
                  random.below(60));
    line += text;
    append_time(random, line);
    line += "c      ";
  } else if (shape < 88) {
    // 28 random bits fill at most seven hex digits, and shorter values are padded with spaces.
    std::snprintf(text, sizeof text, "%02zu:%02zu:%02zu  %7llX c ",
                  random.below(24), random.below(60), random.below(60),
                  static_cast<unsigned long long>(random.next() & 0xFFFFFFF));
    line += text;
  } else if (shape < 94) {
    std::snprintf(text, sizeof text, "[LOG000]192.168.1.%zu ",
                  random.below(255));
    line += text;
    append_time(random, line);
    line += "c      ";
  } else {
    append_time(random, line);  // pasted: spaces collapsed
    line += "c ";
  }
}

void append_ecm_group(Random& random, bool old_layout, std::string& line) {
  char text[120];
  const uint16_t sid = sid_of(random.below(kDistinctSids));
  // Gives 0x0500, 0x1800 or 0x2B00.
  const size_t caid = 0x0500 + random.below(3) * 0x1300;
  if (old_layout) {
    std::snprintf(text, sizeof text, "(%04zX&%06zX/%04X/%zX:%016llX)", caid,
                  random.below(8), sid, 0x40 + random.below(80),
                  static_cast<unsigned long long>(random.next()));
  } else {
    // Unlike the old layout, this one has a 0000 field before the SID and 32 hex digits after the
    // colon instead of 16. Writing size_t{0x032830} makes both arms of the choice a size_t, the
    // type %zX reads.
    std::snprintf(
        text, sizeof text, "(%04zX@%06zX/0000/%04X/%zX:%016llX%016llX)", caid,
        random.below(3) == 0 ? size_t{0x032830} : 0, sid,
        0x40 + random.below(80), static_cast<unsigned long long>(random.next()),
        static_cast<unsigned long long>(random.next()));
  }
  line += text;
}

}  // namespace

// 163 is odd, so the cut to 16 bits repeats no SID within 65,536 indexes. Index 1 gives 0x0143;
// index 399, the last the logs use, gives 0xFEAD without wrapping; index 402 wraps round to
// 0x0096.
uint16_t sid_of(size_t i) { return static_cast<uint16_t>(i * 163 + 0x0A0); }

const char* channel_name(Random& random) { return pick(random, kChannels); }

void append_log_line(Random& random, std::string& line) {
  append_time(random, line);
  const size_t kind = random.below(100);
  // snprintf cuts what does not fit. The longest ECM text, with "livingroom", "rejected group" and
  // the two-part reader, takes 135 bytes, so longer table entries have little room left. The
  // channel name is appended to the string directly and does not count.
  char text[160];
  // Of 100 lines about 85 are ECM answers, 7 card detections, 6 logins and 2 notes of skipped
  // lines.
  if (kind < 85) {
    std::snprintf(text, sizeof text,
                  "c      (ecm) %s (%04zX@000000/0000/%04X/%zX:%016llX%016llX)"
                  ": %s (%zu ms) by %s",
                  pick(random, kClients), 0x0500 + random.below(6) * 0x100,
                  sid_of(random.below(kDistinctSids)), 0x40 + random.below(80),
                  static_cast<unsigned long long>(random.next()),
                  static_cast<unsigned long long>(random.next()),
                  pick(random, kStatuses), random.below(3000),
                  pick(random, kReaders));
    line += text;
    // The reader is followed by "(" only some of the time.
    switch (random.below(3)) {
      case 0:
        line += " (P/1/2/2) - ";
        break;
      case 1:
        line += "(btun 1833) - ";
        break;
      default:
        line += " - ";
    }
    // The name is drawn independently of the SID, so one SID can appear with several channel
    // names.
    line += pick(random, kChannels);
  } else if (kind < 92) {
    std::snprintf(text, sizeof text,
                  "r      (reader) %s [smartreader] card detected",
                  pick(random, kReaders));
    line += text;
  } else if (kind < 98) {
    std::snprintf(text, sizeof text,
                  "c      (client) %s (192.168.1.%zu) login granted",
                  pick(random, kClients), random.below(255));
    line += text;
  } else {
    std::snprintf(text, sizeof text, "-- Skipped %zu duplicated log lines --",
                  1 + random.below(20));
    line += text;
  }
  line += '\n';
}

void append_mixed_line(Random& random, std::string& line) {
  append_mixed_prefix(random, line);
  const size_t kind = random.below(100);
  char text[160];
  if (kind < 70) {
    line += "(ecm) ";
    line += pick(random, kMixedClients);
    line += ' ';
    // The roll that chose an answer also chooses its layout: 0, 1 and 2 give the old one, about 3
    // in 100 calls.
    append_ecm_group(random, /*old_layout=*/kind < 3, line);
    std::snprintf(text, sizeof text, ": %s (%zu ms) by %s%s%s",
                  pick(random, kStatuses), random.below(3000),
                  pick(random, kMixedReaders), pick(random, kReaderSections),
                  pick(random, kTails));
    line += text;
  } else if (kind < 80) {
    // Requests, or debug lines about them, with the group but no answer;
    // now and then a long run of them.
    for (size_t run = random.below(20) == 0 ? 20 + random.below(30) : 1;
         run > 0; --run) {
      line += "(ecm) ";
      line += pick(random, kMixedClients);
      line += ' ';
      append_ecm_group(random, /*old_layout=*/false, line);
      line +=
          random.below(2) == 0 ? ": ecm request" : ": cw not found, retrying";
      // Each line of a run but the last is ended here and the next gets a prefix of its own,
      // perhaps of another shape. The last is ended by the newline shared with the other kinds, so
      // one call can append up to 49 lines.
      if (run > 1) {
        line += '\n';
        append_mixed_prefix(random, line);
      }
    }
  } else if (kind < 88) {
    std::snprintf(text, sizeof text,
                  "[ADD PID %zu] CAID: %04zX ECM_PID: %04zX PROVID: 000000",
                  random.below(4), 0x0500 + random.below(6) * 0x100,
                  0x1000 + random.below(0x1000));
    line += text;
  } else if (kind < 96) {
    // Ends in 32 hex digits as a current ECM group does, but without the parentheses and without a
    // SID.
    std::snprintf(text, sizeof text,
                  "(dvbapi) Demuxer 0 ecmpid %zu CAID: %04zX ECM_PID: %04zX "
                  "PROVID: 000000 %016llX%016llX",
                  random.below(6), 0x0500 + random.below(6) * 0x100,
                  0x1000 + random.below(0x1000),
                  static_cast<unsigned long long>(random.next()),
                  static_cast<unsigned long long>(random.next()));
    line += text;
  } else {
    // The mixed prefix has already written "c", so this message follows that letter where the tidy
    // log has "r".
    std::snprintf(text, sizeof text, "(reader) %s [smartreader] card detected",
                  pick(random, kMixedReaders));
    line += text;
  }
  line += '\n';
}

}  // namespace bench
