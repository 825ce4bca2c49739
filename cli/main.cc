// SPDX-License-Identifier: MIT
// pelmora-report: the window's report on the command line, for receivers and
// servers without a display.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "command_line.h"
#include "report_command.h"

int main(int argc, char** argv) {
  cli::Options options;
  try {
    options = cli::parse_command_line({argv + 1, argv + argc},
                                      std::getenv("PELMORA_THREADS"));
  } catch (const cli::UsageError& e) {
    std::fprintf(stderr, "pelmora-report: %s\nTry 'pelmora-report --help'.\n",
                 e.what());
    return 2;
  }
  if (options.help) std::fputs(cli::kUsage, stdout);
  if (options.version) std::puts("pelmora-report " PELMORA_VERSION);
  if (options.help || options.version) return 0;
  try {
    cli::run_report(options);
    return 0;
  } catch (const std::bad_alloc&) {
    // Before anything was written: -o FILE is as it was.
    std::fputs("pelmora-report: out of memory\n", stderr);
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", cli::failure_line(e.what(), options).c_str());
    return 1;
  }
}
