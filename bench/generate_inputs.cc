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

#include "log_lines.h"

namespace {

using bench::append_log_line;
using bench::append_mixed_line;
using bench::kDistinctSids;
using bench::Random;
using bench::sid_of;

// Writes one benchmark input per run, a server log or a channel page, from a single Random that
// main seeds. A log goes out in chunks of whole lines, each at least 1 MiB, until the size asked
// for is reached, so the file ends on a complete line and may run over. A page is built whole in
// memory and written at the end. The exit code is 0, 1 when the file could not be opened or
// closed, or 2 for a wrong command line.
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
    // A new table starts after every 50 channels, once the one before it is closed: 120 channels
    // make tables of 50, 50 and 20.
    if (i % kRowsPerTable == 0) {
      if (i > 0) page += "</table>\n";
      page +=
          "<table width=\"720\" border>\n<tr><td colspan=5 align=center>"
          "<b>12188 H - tp</b></td></tr>\n<tr><td><b>SID</b></td><td>VPID"
          "</td><td>Type</td><td>Channel Name</td><td>Info</td></tr>\n";
    }
    char row[400];
    // The index wraps at 800: the first 400 channels carry the SIDs the logs draw from, the next
    // 400 carry SIDs no log line shows, and channel 800 repeats the SID of channel 0, which is
    // 160.
    std::snprintf(row, sizeof row,
                  "<tr>\n<td align=center><font face=Arial size=1> %u</font>"
                  "</td>\n<td><font size=1>%zu&nbsp;</font></td>\n<td>"
                  "<font size=1>V</font></td>\n<td><font face=Arial><b><a "
                  "href=\"https://www.lyngsat.example/tv/ch%zu.html\">%s %zu"
                  "</a></b></font></td>\n<td>&nbsp;</td>\n</tr>\n",
                  unsigned{sid_of(i % (kDistinctSids * 2))}, random.below(8000),
                  i, bench::channel_name(random), i);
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
  // A seed that is no number reads as 0, which Random turns into state 1; from a state of 0
  // xorshift would yield nothing but zeros.
  Random random(argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1);
  const size_t amount = std::strtoull(argv[3], nullptr, 10);
  if (kind == "page") return write_page(argv[2], amount, random);
  return write_log(argv[2], amount, /*mixed=*/kind == "mixed-log", random);
}
