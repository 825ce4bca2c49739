// SPDX-License-Identifier: MIT
// pelmora-report's command line.

#include "command_line.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace cli {

// Turns the program's arguments into an Options, or throws UsageError with the message to show.
// parse_command_line() walks the arguments once: a switch with a value goes through
// switch_value(), which may move the walk past that value, and the others are looked up in a table
// whose rows each name one bool of Options. Clashing switches and the number of paths are judged
// by check_options() after the walk, so the order of the arguments does not matter there.
const char kUsage[] =
    "usage: pelmora-report [--group-by-reader] [--only-unresolved] "
    "[--dreambox]\n"
    "                      [--group-hex] [--group-dec] [--json] [-o FILE] "
    "LOG PAGE\n"
    "       pelmora-report --srvid2 [--dreambox] [-o FILE] LOG PAGE\n"
    "       pelmora-report --stats [--dreambox] [--json] [-o FILE] LOG [PAGE]\n"
    "       pelmora-report --services [--dreambox] [-o FILE] LOG [PAGE]\n"
    "       pelmora-report --timeline [--every SPAN] [--dreambox] [--json] [-o "
    "FILE]\n"
    "                      LOG [PAGE]\n"
    "\n"
    "Lists the SIDs each reader in the card server's LOG served, with the\n"
    "channel names from PAGE (a channel page saved from LyngSat, KingOfSat,\n"
    "FlySat or SatBeams). LOG \"-\" reads the log from standard input.\n"
    "Report lines go to stdout, the statistics line to stderr. Every form\n"
    "takes --page-layout NAME and --threads N.\n"
    "\n"
    "  --group-by-reader  a \"=== reader ===\" header before each reader's "
    "SIDs\n"
    "  --only-unresolved  only the SIDs without a channel name\n"
    "  --dreambox         read the old \"(…&…/SID/\" log layout\n"
    "  --group-hex        each reader's SIDs as one line in hexadecimal\n"
    "  --group-dec        each reader's SIDs as one line in decimal\n"
    "  --json             the report (or --stats) as one JSON document\n"
    "  --srvid2           an oscam.srvid2 of the served SIDs the page names\n"
    "  --stats            each reader's answers by status, with times, per "
    "SID\n"
    "  --services         an oscam.services: a group of the SIDs each reader\n"
    "                     decoded (found or cache)\n"
    "  --timeline         each reader's answers by status in each span of "
    "time\n"
    "                     it answered in, from the lines' time stamps\n"
    "  --every SPAN       the timeline's spans: 1m, 5m, 10m, 15m, 30m, 1h, "
    "3h,\n"
    "                     6h or 1d (the default: the smallest that gives at\n"
    "                     most 100 spans over the log)\n"
    "  --page-layout NAME how PAGE is read: auto (the default) takes the\n"
    "                     reading that names the most SIDs; table720 (the\n"
    "                     720-wide tables, SID in the first cell, name in the\n"
    "                     fourth), lyngsat, kingofsat, flysat or satbeams "
    "(that\n"
    "                     site's own layout), headers (any table whose header\n"
    "                     row names a SID and a channel-name column)\n"
    "  --threads N        read the log on N threads (1 to 64; also the\n"
    "                     environment variable PELMORA_THREADS); the default\n"
    "                     is one for each core it may use, at most 8\n"
    "  -o, --output FILE  write to FILE, replacing it only when the whole run\n"
    "                     succeeded (also --output=FILE)\n"
    "  -h, --help         show this text\n"
    "  --version          show the version\n"
    "  --                 end of the switches: what follows are paths\n"
    "\n"
    "Switches stand in any order around the paths; --page-layout=NAME is\n"
    "--page-layout NAME. --srvid2, --stats, --services and --timeline go\n"
    "with neither each other nor --group-by-reader, --only-unresolved,\n"
    "--group-hex or --group-dec; --json goes with neither --group-hex,\n"
    "--group-dec, --srvid2 nor --services; --every with --timeline only.\n"
    "\n"
    "Examples:\n"
    "  pelmora-report --group-by-reader oscam.log channels.htm\n"
    "  ssh box cat /tmp/oscam.log | pelmora-report - channels.htm\n"
    "  zcat oscam.log.1.gz | pelmora-report --json - channels.htm\n"
    "  pelmora-report --srvid2 -o oscam.srvid2 oscam.log channels.htm\n"
    "  pelmora-report --stats oscam.log channels.htm\n"
    "  pelmora-report --services -o oscam.services oscam.log channels.htm\n"
    "  pelmora-report --timeline --every 15m oscam.log\n"
    "  pelmora-report --page-layout=kingofsat -- oscam.log -channels.htm\n";

namespace {

// A switch without a value. The pointer to member lets one loop set or test whichever bool of
// Options a row names.
struct Switch {
  std::string_view name;
  std::string_view short_name;
  bool Options::*flag;
};

// A bool switch needs its row here both to be accepted and to be named when it clashes with
// another. Switches with values have none, as parse_command_line() tries them first.
constexpr Switch kSwitches[] = {
    {"--group-by-reader", "", &Options::group_by_reader},
    {"--only-unresolved", "", &Options::only_unresolved},
    {"--dreambox", "", &Options::dreambox},
    {"--group-hex", "", &Options::group_hex},
    {"--group-dec", "", &Options::group_dec},
    {"--json", "", &Options::json},
    {"--srvid2", "", &Options::srvid2},
    {"--stats", "", &Options::stats},
    {"--services", "", &Options::services},
    {"--timeline", "", &Options::timeline},
    {"--help", "-h", &Options::help},
    {"--version", "", &Options::version},
};

// "arg" must not be empty: it would equal the empty short_name of the first row and pass for
// --group-by-reader. parse_command_line() keeps to this by taking an empty argument as a path.
const Switch& find_switch(std::string_view arg) {
  for (const Switch& s : kSwitches) {
    // The whole argument has to match, so "--js" and "--json=1" are both unknown options.
    if (arg == s.name || arg == s.short_name) return s;
  }
  throw UsageError("unknown option '" + std::string(arg) + "'");
}

// The output switch "output" shapes its own document; these shape the text
// report and cannot go with it.
void check_not_combined(const Options& options, bool Options::*output,
                        std::initializer_list<bool Options::*> others) {
  if (!(options.*output)) return;
  for (bool Options::*other : others) {
    // The first clash in the list's order is the one told: "--stats --group-dec --group-hex"
    // complains of --group-hex.
    if (!(options.*other)) continue;
    std::string_view names[2];
    for (const Switch& s : kSwitches) {
      if (s.flag == output) names[0] = s.name;
      if (s.flag == other) names[1] = s.name;
    }
    throw UsageError(std::string(names[0]) + " cannot be combined with " +
                     std::string(names[1]));
  }
}

// The count of "value", given by "source", from 1 to kMostThreads.
size_t thread_count(const std::string& value, const std::string& source) {
  // Stays 0 where "value" is no plain number, so that the range test refuses it together with a
  // real 0.
  size_t count = 0;
  // Three digits at most keep std::stoul() from overflowing, and digits only keep out the signs
  // and blanks it would accept. "064" gives 64, while "0064" is refused.
  const bool digits =
      !value.empty() && value.size() <= 3 &&
      value.find_first_not_of("0123456789") == std::string::npos;
  if (digits) count = std::stoul(value);
  if (count < 1 || count > kMostThreads) {
    throw UsageError(source + " takes a count of threads from 1 to " +
                     std::to_string(kMostThreads) + ", not '" + value + "'");
  }
  return count;
}

// The value of the switch "name" (or "alias") at args[i], given as the
// next argument, which it then skips, or as "name=VALUE"; nothing where
// args[i] is another. "what" names the value in the usage.
std::optional<std::string> switch_value(const std::vector<std::string>& args,
                                        size_t& i, std::string_view name,
                                        std::string_view what,
                                        std::string_view alias = {}) {
  const std::string& arg = args[i];
  // The alias counts only as an argument of its own. "-oFILE" and "-o=FILE" match neither form and
  // end as unknown options.
  if (arg == name || (!alias.empty() && arg == alias)) {
    if (i + 1 == args.size()) {
      throw UsageError("missing " + std::string(what) + " after '" + arg + "'");
    }
    // Taken as it stands, even with a leading "-": "-o --json" writes to a file named "--json".
    // The caller's loop shares "i", so its own increment then steps past the value.
    return args[++i];
  }
  // The "=" has to follow the name at once, so "--everything=1" is not read as --every.
  if (arg.size() > name.size() && arg.starts_with(name) &&
      arg[name.size()] == '=') {
    // Empty for "--output=", which still counts as given: check_options() refuses an empty FILE,
    // and thread_count() an empty N.
    return arg.substr(name.size() + 1);
  }
  return std::nullopt;
}

uint32_t span(const std::string& name) {
  const std::optional<uint32_t> minutes = core::span_minutes_named(name);
  if (!minutes) {
    throw UsageError("unknown span '" + name + "' (" + core::span_names() +
                     ")");
  }
  return *minutes;
}

core::PageLayout page_layout(const std::string& name) {
  const std::optional<core::PageLayout> layout = core::page_layout_named(name);
  if (!layout) {
    throw UsageError("unknown page layout '" + name + "' (" +
                     core::page_layout_names() + ")");
  }
  return *layout;
}

// Throws where "options" combine switches that do not go together, or
// name too few or too many paths.
void check_options(const Options& options) {
  if (options.output && options.output->empty()) {
    throw UsageError("the FILE of '-o' is empty");
  }
  // Each clashing pair stands in just one of these lists, which is enough because the flags no
  // longer carry their order on the command line. Where several pairs clash, the order of these
  // calls decides which is told.
  check_not_combined(options, &Options::services,
                     {&Options::group_by_reader, &Options::only_unresolved,
                      &Options::group_hex, &Options::group_dec, &Options::json,
                      &Options::srvid2, &Options::stats});
  check_not_combined(
      options, &Options::stats,
      {&Options::group_by_reader, &Options::only_unresolved,
       &Options::group_hex, &Options::group_dec, &Options::srvid2});
  check_not_combined(
      options, &Options::srvid2,
      {&Options::group_by_reader, &Options::only_unresolved,
       &Options::group_hex, &Options::group_dec, &Options::json});
  check_not_combined(options, &Options::timeline,
                     {&Options::group_by_reader, &Options::only_unresolved,
                      &Options::group_hex, &Options::group_dec,
                      &Options::srvid2, &Options::stats, &Options::services});
  // --only-unresolved is not listed, as the JSON report takes that flag into account.
  check_not_combined(options, &Options::json,
                     {&Options::group_hex, &Options::group_dec});
  if (options.every && !options.timeline) {
    throw UsageError("--every goes with --timeline only");
  }
  const size_t max_paths = 2;
  // The forms that need the page read paths[1] without testing for it, so a missing PAGE has to be
  // caught here.
  const size_t min_paths = reads_answers(options) ? 1 : 2;
  if (options.paths.empty()) {
    throw UsageError(min_paths == 1 ? "missing LOG" : "missing LOG and PAGE");
  }
  if (options.paths.size() < min_paths) throw UsageError("missing PAGE");
  if (options.paths.size() > max_paths) {
    // Names the first path too many: "a b c d" complains of "c".
    throw UsageError("too many arguments: '" + options.paths[max_paths] +
                     "' after LOG and PAGE");
  }
}

}  // namespace

Options parse_command_line(const std::vector<std::string>& args,
                           const char* threads_variable) {
  Options options;
  bool switches_end = false;
  // An index rather than a range loop, because switch_value() moves it. A switch given twice keeps
  // its last value, though each value is checked as it is met.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" is a path, standing for standard input as LOG. After "--" even "-channels.htm" is
    // one, and so is a second "--".
    if (switches_end || arg.empty() || arg[0] != '-' || arg == "-") {
      options.paths.push_back(arg);
    } else if (arg == "--") {
      switches_end = true;
    } else if (auto file = switch_value(args, i, "--output", "FILE", "-o")) {
      options.output = *file;
    } else if (auto count = switch_value(args, i, "--threads", "N")) {
      options.threads = thread_count(*count, "--threads");
    } else if (auto every = switch_value(args, i, "--every", "SPAN")) {
      options.every = span(*every);
    } else if (auto layout = switch_value(args, i, "--page-layout", "NAME")) {
      options.page_layout = page_layout(*layout);
    } else {
      options.*find_switch(arg).flag = true;
      // Leaves before the later arguments, PELMORA_THREADS and the combinations are looked at.
      // "--help --bogus" shows the help, but "--bogus --help" has already thrown.
      if (options.help || options.version) return options;
    }
  }
  // kEveryCore is the default and stands here for no --threads. An empty variable counts as unset,
  // and a bad one goes unnoticed where --threads has set another count.
  if (options.threads == core::kEveryCore && threads_variable &&
      *threads_variable) {
    options.threads = thread_count(threads_variable, "PELMORA_THREADS");
  }
  // Has to wait for the last argument: in "oscam.log --stats" the switch that makes one path
  // enough comes after it.
  check_options(options);
  return options;
}

}  // namespace cli
