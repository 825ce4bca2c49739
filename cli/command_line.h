// SPDX-License-Identifier: MIT
// pelmora-report's command line: the switches, the two paths, and what a
// wrong one is told.

#ifndef PELMORA_CLI_COMMAND_LINE_H_
#define PELMORA_CLI_COMMAND_LINE_H_

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "processing.h"

namespace cli {

extern const char kUsage[];

struct Options {
  bool help = false;
  bool version = false;
  bool group_by_reader = false;
  bool only_unresolved = false;
  bool dreambox = false;
  bool group_hex = false;
  bool group_dec = false;
  bool json = false;
  bool srvid2 = false;
  bool stats = false;
  bool services = false;
  bool timeline = false;
  // --every SPAN: the timeline's span width in minutes; chosen without it.
  std::optional<uint32_t> every;
  // --page-layout NAME: how the page is read.
  core::PageLayout page_layout = core::PageLayout::kAuto;
  // --threads N (or PELMORA_THREADS): the threads the log's reading takes;
  // kEveryCore for one a core.
  size_t threads = core::kEveryCore;
  // -o FILE: the output replaces FILE once the whole run succeeded.
  std::optional<std::string> output;
  // LOG and PAGE (optional with --stats and --services); LOG "-" is
  // standard input.
  std::vector<std::string> paths;
};

// A command line that cannot run; the message names what is wrong, e.g.
// "unknown option '--bogus'".
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The switches of "args" (without the program name) in any order around the
// paths; "--" ends the switches. With "--help" or "--version" nothing else is
// checked. "threads_variable" is PELMORA_THREADS's value (nullptr when it is
// not set), which --threads overrides. Throws UsageError.
inline constexpr size_t kMostThreads = 64;
Options parse_command_line(const std::vector<std::string>& args,
                           const char* threads_variable = nullptr);

// Whether the log comes from standard input: LOG is "-". A PAGE of "-" is a
// file of that name.
inline bool log_from_standard_input(const Options& options) {
  return options.paths[0] == "-";
}

// Whether the output reads the log's answers (--stats, --services,
// --timeline), for which the page is optional.
inline bool reads_answers(const Options& options) {
  return options.stats || options.services || options.timeline;
}

}  // namespace cli

#endif  // PELMORA_CLI_COMMAND_LINE_H_
