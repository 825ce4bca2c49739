// SPDX-License-Identifier: MIT
// pelmora-report: the window's report on the command line, for receivers and
// servers without a display.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "processing.h"

namespace {

constexpr char kUsage[] =
    "usage: pelmora-report [--group-by-reader] [--only-unresolved] "
    "[--dreambox]\n"
    "                      [--group-hex] [--group-dec] LOG PAGE\n"
    "\n"
    "Lists the SIDs each reader in the card server's LOG served, with the\n"
    "channel names from PAGE (a channel page saved from LyngSat).\n"
    "Report lines go to stdout, the statistics line to stderr.\n"
    "\n"
    "  --group-by-reader  a \"=== reader ===\" header before each reader's "
    "SIDs\n"
    "  --only-unresolved  only the SIDs without a channel name\n"
    "  --dreambox         read the old \"(…&…/SID/\" log layout\n"
    "  --group-hex        each reader's SIDs as one line in hexadecimal\n"
    "  --group-dec        each reader's SIDs as one line in decimal\n"
    "  --help             show this text\n";

struct Options {
  bool group_by_reader = false;
  bool only_unresolved = false;
  bool dreambox = false;
  bool group_hex = false;
  bool group_dec = false;
  std::vector<std::string> paths;
};

// The switches in any order around the two paths; "--" ends the switches.
bool parse_options(int argc, char** argv, Options& options) {
  const struct {
    const char* name;
    bool Options::*flag;
  } kSwitches[] = {
      {"--group-by-reader", &Options::group_by_reader},
      {"--only-unresolved", &Options::only_unresolved},
      {"--dreambox", &Options::dreambox},
      {"--group-hex", &Options::group_hex},
      {"--group-dec", &Options::group_dec},
  };
  bool switches_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (switches_end || arg.empty() || arg[0] != '-' || arg == "-") {
      options.paths.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      switches_end = true;
      continue;
    }
    bool known = false;
    for (const auto& s : kSwitches) {
      if (arg == s.name) options.*s.flag = known = true;
    }
    if (!known) return false;
  }
  return options.paths.size() == 2;
}

int run(const Options& options) {
  const core::Entries entries =
      core::parse_log_file(options.paths[0], options.dreambox);
  const core::SidMap sid_map = core::parse_html_mapping(options.paths[1]);
  const core::Report report = core::build_results(
      entries, sid_map, options.group_by_reader, options.only_unresolved,
      options.group_hex, options.group_dec);
  std::string out;
  for (const std::string& line : report.lines) out.append(line).append("\n");
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() ||
      std::fflush(stdout) != 0) {
    throw core::Failure(std::string("standard output: ") +
                        std::strerror(errno));
  }
  std::fprintf(stderr, "%s\n", core::format_stats(report.stats).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--") break;
    if (std::string_view(argv[i]) == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  Options options;
  if (!parse_options(argc, argv, options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  try {
    return run(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pelmora-report: %s\n", e.what());
    return 1;
  }
}
