// SPDX-License-Identifier: MIT
// Writes realistic benchmark inputs, the same for the same seed:
//   generate_inputs log PATH MEGABYTES [SEED]   a card server log
//   generate_inputs page PATH CHANNELS [SEED]   a saved channel page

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

int write_log(const char* path, size_t megabytes, Random& random) {
  FILE* out = std::fopen(path, "wb");
  if (out == nullptr) return 1;
  const size_t size = megabytes << 20;
  std::string chunk;
  for (size_t written = 0; written < size;) {
    chunk.clear();
    while (chunk.size() < (1 << 20)) append_log_line(random, chunk);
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
  if (argc < 4 ||
      (std::strcmp(argv[1], "log") != 0 && std::strcmp(argv[1], "page") != 0)) {
    std::fputs(
        "usage: generate_inputs log PATH MEGABYTES [SEED]\n"
        "       generate_inputs page PATH CHANNELS [SEED]\n",
        stderr);
    return 2;
  }
  Random random(argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1);
  const size_t amount = std::strtoull(argv[3], nullptr, 10);
  return std::strcmp(argv[1], "log") == 0 ? write_log(argv[2], amount, random)
                                          : write_page(argv[2], amount, random);
}
