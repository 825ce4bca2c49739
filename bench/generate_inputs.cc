// SPDX-License-Identifier: MIT
// Writes realistic benchmark inputs, the same for the same seed:
//   generate_inputs log PATH MEGABYTES [SEED]        a tidy card server log
//   generate_inputs mixed-log PATH MEGABYTES [SEED]  one of the many shapes
//                                                    logs take in the field
//   generate_inputs page PATH CHANNELS [SEED]        a saved channel page

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed * 2654435761u + 1) {}
  uint64_t next() {  // xorshift64*
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 2685821657736338717ull;
  }
  size_t below(size_t n) { return next() % n; }

 private:
  uint64_t state_;
};

constexpr const char* kReaders[] = {"hdplus_local", "skyde_card",
                                    "emulator",     "cs.example-01,peer_fr2",
                                    "nds_local",    "ru_card"};
constexpr const char* kClients[] = {"dvbapiau", "livingroom", "oldbox",
                                    "client7",  "kitchen",    "anonymous"};
constexpr const char* kStatuses[] = {"found",         "found",     "found",
                                     "cache1",        "not found", "timeout",
                                     "rejected group"};
constexpr const char* kChannels[] = {"RTL HD",     "Sky Cinema",
                                     "France 3",   "Первый канал HD",
                                     "TC Cult HD", "Sky Sports Main Event"};
constexpr size_t kDistinctSids = 400;

template <size_t N>
const char* pick(Random& random, const char* const (&items)[N]) {
  return items[random.below(N)];
}

uint16_t sid_of(size_t i) { return static_cast<uint16_t>(i * 163 + 0x0A0); }

void append_time(Random& random, std::string& line) {
  char text[40];
  std::snprintf(text, sizeof text, "2024/03/%02zu %02zu:%02zu:%02zu %08llX ",
                1 + random.below(28), random.below(24), random.below(60),
                random.below(60),
                static_cast<unsigned long long>(random.next() & 0xFFFFFFFF));
  line += text;
}

void append_log_line(Random& random, std::string& line) {
  append_time(random, line);
  const size_t kind = random.below(100);
  char text[160];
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
  if (shape < 70) {
    append_time(random, line);
    line += "c      ";
  } else if (shape < 80) {
    std::snprintf(text, sizeof text, "Mar %2zu %02zu:%02zu:%02zu box oscam: ",
                  1 + random.below(28), random.below(24), random.below(60),
                  random.below(60));
    line += text;
    append_time(random, line);
    line += "c      ";
  } else if (shape < 88) {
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
  const size_t caid = 0x0500 + random.below(3) * 0x1300;
  if (old_layout) {
    std::snprintf(text, sizeof text, "(%04zX&%06zX/%04X/%zX:%016llX)", caid,
                  random.below(8), sid, 0x40 + random.below(80),
                  static_cast<unsigned long long>(random.next()));
  } else {
    std::snprintf(
        text, sizeof text, "(%04zX@%06zX/0000/%04X/%zX:%016llX%016llX)", caid,
        random.below(3) == 0 ? size_t{0x032830} : 0, sid,
        0x40 + random.below(80), static_cast<unsigned long long>(random.next()),
        static_cast<unsigned long long>(random.next()));
  }
  line += text;
}

void append_mixed_line(Random& random, std::string& line) {
  append_mixed_prefix(random, line);
  const size_t kind = random.below(100);
  char text[160];
  if (kind < 70) {
    line += "(ecm) ";
    line += pick(random, kMixedClients);
    line += ' ';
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
    std::snprintf(text, sizeof text,
                  "(dvbapi) Demuxer 0 ecmpid %zu CAID: %04zX ECM_PID: %04zX "
                  "PROVID: 000000 %016llX%016llX",
                  random.below(6), 0x0500 + random.below(6) * 0x100,
                  0x1000 + random.below(0x1000),
                  static_cast<unsigned long long>(random.next()),
                  static_cast<unsigned long long>(random.next()));
    line += text;
  } else {
    std::snprintf(text, sizeof text, "(reader) %s [smartreader] card detected",
                  pick(random, kMixedReaders));
    line += text;
  }
  line += '\n';
}

int write_log(const char* path, size_t megabytes, bool mixed, Random& random) {
  FILE* out = std::fopen(path, "wb");
  if (out == nullptr) return 1;
  const size_t size = megabytes << 20;
  std::string chunk;
  for (size_t written = 0; written < size;) {
    chunk.clear();
    while (chunk.size() < (1 << 20)) {
      (mixed ? append_mixed_line : append_log_line)(random, chunk);
    }
    std::fwrite(chunk.data(), 1, chunk.size(), out);
    written += chunk.size();
  }
  return std::fclose(out) == 0 ? 0 : 1;
}

int write_page(const char* path, size_t channels, Random& random) {
  std::string page =
      "<!-- saved from url=(0038)https://www.lyngsat.example/astra.html -->\n"
      "<html><head><title>Channels</title></head><body>\n"
      "<table width=980 cellspacing=0 cellpadding=0><tr><td>\n";
  constexpr size_t kRowsPerTable = 50;
  for (size_t i = 0; i < channels; ++i) {
    if (i % kRowsPerTable == 0) {
      if (i > 0) page += "</table>\n";
      page +=
          "<table width=\"720\" border>\n<tr><td colspan=5 align=center>"
          "<b>12188 H - tp</b></td></tr>\n<tr><td><b>SID</b></td><td>VPID"
          "</td><td>Type</td><td>Channel Name</td><td>Info</td></tr>\n";
    }
    char row[400];
    std::snprintf(row, sizeof row,
                  "<tr>\n<td align=center><font face=Arial size=1> %u</font>"
                  "</td>\n<td><font size=1>%zu&nbsp;</font></td>\n<td>"
                  "<font size=1>V</font></td>\n<td><font face=Arial><b><a "
                  "href=\"https://www.lyngsat.example/tv/ch%zu.html\">%s %zu"
                  "</a></b></font></td>\n<td>&nbsp;</td>\n</tr>\n",
                  unsigned{sid_of(i % (kDistinctSids * 2))}, random.below(8000),
                  i, pick(random, kChannels), i);
    page += row;
  }
  page += "</table>\n</td></tr></table></body></html>\n";
  FILE* out = std::fopen(path, "wb");
  if (out == nullptr) return 1;
  std::fwrite(page.data(), 1, page.size(), out);
  return std::fclose(out) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string kind = argc > 1 ? argv[1] : "";
  if (argc < 4 || (kind != "log" && kind != "mixed-log" && kind != "page")) {
    std::fputs(
        "usage: generate_inputs log|mixed-log PATH MEGABYTES [SEED]\n"
        "       generate_inputs page PATH CHANNELS [SEED]\n",
        stderr);
    return 2;
  }
  Random random(argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1);
  const size_t amount = std::strtoull(argv[3], nullptr, 10);
  if (kind == "page") return write_page(argv[2], amount, random);
  return write_log(argv[2], amount, /*mixed=*/kind == "mixed-log", random);
}
