// SPDX-License-Identifier: MIT
// What pelmora-report does once its command line is read.

#include "report_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <sys/stat.h>

#include "processing.h"

namespace cli {

namespace {

constexpr char kProgram[] = "pelmora-report";

core::Document text_report(const core::Entries& entries,
                           const core::ReaderChannels& channels,
                           const Options& options) {
  const core::Report report = core::build_results(
      entries, channels, options.group_by_reader, options.only_unresolved,
      options.group_hex, options.group_dec);
  core::Document document{{}, report.stats, {}};
  for (const std::string& line : report.lines) {
    document.text.append(line).append("\n");
  }
  return document;
}

std::optional<std::string> log_path(const Options& options) {
  if (log_from_standard_input(options)) return std::nullopt;
  return options.paths[0];
}

std::string log_name(const Options& options) {
  return log_from_standard_input(options) ? core::kStandardInputName
                                          : core::file_name(options.paths[0]);
}

// The output the switches ask for.
core::Document output_for(const Options& options, const core::LogScan& scan,
                          const core::ReaderChannels& channels) {
  if (options.srvid2) {
    return core::format_srvid2(
        scan, channels, std::string(kProgram) + " " + PELMORA_VERSION,
        log_name(options), core::file_name(options.paths[1]));
  }
  if (options.json) {
    return core::format_json(scan.entries, channels, options.only_unresolved);
  }
  return text_report(scan.entries, channels, options);
}

// Calls write(sink) with the sink the options say, FILE of -o or standard
// output, and ends the output once all is written.
template <typename Write>
void write_output(const Options& options, Write write) {
  core::OutputFile out = options.output
                             ? core::OutputFile(*options.output)
                             : core::OutputFile(stdout, "standard output");
  write(out);
  out.commit();
}

// Which readings found no channel on the page, or that its reading is in
// doubt where a note on it came first.
void note_page_without_channels(const Options& options,
                                const core::ChannelPage& page) {
  std::string why;
  if (!page.notes.empty()) {
    why = "as it was read (see the note above)";
  } else if (options.page_layout == core::PageLayout::kTable720) {
    why =
        "(no table of width 720 without a border, or no rows after its first "
        "two)";
  } else if (options.page_layout == core::PageLayout::kHeaders) {
    why = "(no table with a SID column and a channel name column)";
  } else if (options.page_layout == core::PageLayout::kAuto) {
    why =
        "(no table of width 720 without a border with rows after its first "
        "two, none in the layout of LyngSat, KingOfSat, FlySat or SatBeams, "
        "and none with a SID column and a channel name column)";
  } else {
    why = "(no table in " +
          std::string(core::page_layout_title(options.page_layout)) +
          "'s layout)";
  }
  std::fprintf(stderr, "%s: note: %s lists no channels %s\n", kProgram,
               options.paths[1].c_str(), why.c_str());
}

// A log of no SID, given with a page: likely the two the wrong way round.
void note_log_without_sids(const Options& options) {
  const bool is_page = !log_from_standard_input(options) &&
                       core::starts_as_html_page(options.paths[0]);
  const std::string log = log_from_standard_input(options)
                              ? std::string(core::kStandardInputName)
                              : options.paths[0];
  std::fprintf(stderr,
               "%s: note: %s shows no SID%s; is LOG first, then PAGE?\n",
               kProgram, log.c_str(), is_page ? " and is an HTML page" : "");
}

void note_log_shrank(const Options& options) {
  std::fprintf(stderr,
               "%s: note: %s: shrank while it was read; the report covers the "
               "part read\n",
               kProgram, options.paths[0].c_str());
}

// The notes on a run, after its output and before its counts: the page
// (nullptr without one) without channels, the log cut while it was read, a
// log of no SID given with a page, and what the output itself left out.
void note_run(const Options& options, const core::ChannelPage* page,
              bool log_shrank, bool log_without_sids,
              const std::vector<std::string>& output_notes) {
  if (page && page->sid_map.empty()) {
    note_page_without_channels(options, *page);
  }
  if (log_shrank) note_log_shrank(options);
  if (page && log_without_sids) note_log_without_sids(options);
  for (const std::string& note : output_notes) {
    std::fprintf(stderr, "%s: note: %s\n", kProgram, note.c_str());
  }
}

// "1,234": a count with its thousands marked.
std::string with_thousands(size_t count) {
  std::string digits = std::to_string(count);
  for (size_t i = digits.size(); i > 3; i -= 3) digits.insert(i - 3, 1, ',');
  return digits;
}

// Says on stderr which site's layout read the page when one did, and the
// notes of its reading.
void tell_page(const Options& options, const core::ChannelPage& page) {
  const std::string& path = options.paths[1];
  if (page.layout != core::PageLayout::kTable720) {
    const std::string how =
        page.layout == core::PageLayout::kHeaders
            ? std::string("read by its tables' headers")
            : "read as a " + std::string(core::page_layout_title(page.layout)) +
                  " page";
    std::fprintf(stderr, "%s: %s: %s: %s SID%s\n", kProgram, path.c_str(),
                 how.c_str(), with_thousands(page.sids).c_str(),
                 page.sids == 1 ? "" : "s");
  }
  for (const std::string& note : page.notes) {
    std::fprintf(stderr, "%s: note: %s: %s\n", kProgram, path.c_str(),
                 note.c_str());
  }
}

core::ChannelPage read_page(const Options& options) {
  return core::read_channel_page(options.paths[1], options.page_layout);
}

// The page, read on a thread of its own while read_log() reads the log
// (before it where no thread can be had), and told once both are read;
// when both fail, the log's failure is the one told. With "sids", the
// SIDs it shares between channels are given there as soon as it is read.
core::ChannelPage read_page_beside(const Options& options,
                                   const std::function<void()>& read_log,
                                   std::promise<core::SidSet>* sids = nullptr) {
  const auto read = [&options, sids] {
    try {
      core::ChannelPage page = read_page(options);
      if (sids) sids->set_value(core::shared_sids(page));
      return page;
    } catch (...) {
      if (sids) sids->set_exception(std::current_exception());
      throw;
    }
  };
  std::future<core::ChannelPage> page;
  try {
    page = std::async(std::launch::async, read);
  } catch (const std::system_error&) {
    page = std::async(std::launch::deferred, read);
    page.wait();
  }
  try {
    read_log();
  } catch (...) {
    page.wait();
    throw;
  }
  core::ChannelPage channel_page = page.get();
  tell_page(options, channel_page);
  return channel_page;
}

// The run's notes and the answers' totals, on standard error.
void tell_answers(const Options& options,
                  const std::optional<core::ChannelPage>& page,
                  const core::AnswerStats& stats,
                  const std::vector<std::string>& notes) {
  note_run(options, page ? &*page : nullptr, stats.log_shrank,
           stats.totals.answers == 0, notes);
  std::fprintf(stderr, "%s\n",
               core::format_answer_totals(stats.totals).c_str());
}

// --stats and --services: the log's answers, the page when one is given.
void run_answers(const Options& options) {
  // The page beside the log: the scan counts CAIDs for the SIDs it shares,
  // which come once it is read.
  std::optional<core::ChannelPage> page;
  core::AnswerStats stats;
  // oscam.services shows no times.
  const core::AnswerTimes times =
      options.services ? core::AnswerTimes::kLeftOut : core::AnswerTimes::kKept;
  if (options.paths.size() == 2) {
    std::promise<core::SidSet> shared;
    const std::shared_future<core::SidSet> caid_sids =
        shared.get_future().share();
    page = read_page_beside(
        options,
        [&] {
          stats = core::scan_answers(log_path(options), options.dreambox,
                                     caid_sids, options.threads, times);
        },
        &shared);
  } else {
    stats = core::scan_answers(log_path(options), options.dreambox, nullptr,
                               options.threads, times);
  }
  std::optional<core::ReaderChannels> chosen;
  if (page) chosen = core::reader_channels(*page, stats);
  const core::ReaderChannels* channels = chosen ? &*chosen : nullptr;
  if (options.services) {
    std::vector<std::string> notes;
    write_output(options, [&](core::OutputSink& out) {
      notes = core::write_services(
          stats, channels, std::string(kProgram) + " " + PELMORA_VERSION,
          log_name(options), out);
    });
    note_run(options, page ? &*page : nullptr, stats.log_shrank,
             stats.totals.answers == 0, notes);
    return;
  }
  write_output(options, [&](core::OutputSink& out) {
    if (options.json) {
      core::write_answer_json(stats, channels, out);
    } else {
      core::write_answer_table(stats, channels, out);
    }
  });
  tell_answers(options, page, stats, {});
}

// --timeline: each reader's answers over time. The page, when given, is
// read as --stats reads it, and names no channel here.
void run_timeline(const Options& options) {
  std::optional<core::ChannelPage> page;
  core::AnswersOverTime read;
  const auto read_log = [&] {
    read = core::scan_answers_over_time(log_path(options), options.dreambox,
                                        options.every, options.threads);
  };
  if (options.paths.size() == 2) {
    page = read_page_beside(options, read_log);
  } else {
    read_log();
  }
  const uint32_t span =
      options.every ? *options.every : core::choose_span(read.timeline);
  write_output(options, [&](core::OutputSink& out) {
    if (options.json) {
      core::write_timeline_json(read.stats, read.timeline, span, out);
    } else {
      core::write_timeline_table(read.stats, read.timeline, span, out,
                                 options.threads);
    }
  });
  std::vector<std::string> notes;
  if (read.timeline.unstamped > 0) {
    notes.push_back(with_thousands(read.timeline.unstamped) + " answer" +
                    (read.timeline.unstamped == 1 ? "" : "s") +
                    " before the log's first time stamp left out");
  }
  tell_answers(options, page, read.stats, notes);
}

// Why "path" names no regular file.
std::string no_regular_file_reason(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    return errno == ENOENT ? "no such file" : std::strerror(errno);
  }
  return S_ISDIR(st.st_mode) ? "is a directory" : "not a regular file";
}

}  // namespace

void run_report(const Options& options) {
  if (options.output) {
    std::vector<std::string> inputs;
    for (size_t i = 0; i < options.paths.size(); ++i) {
      if (i > 0 || !log_from_standard_input(options)) {
        inputs.push_back(options.paths[i]);
      }
    }
    core::check_not_an_input(*options.output, inputs,
                             log_from_standard_input(options));
  }
  if (options.timeline) {
    run_timeline(options);
    return;
  }
  if (reads_answers(options)) {
    run_answers(options);
    return;
  }
  // The entries' CAIDs are read whatever the page, which is read beside the
  // log: they count only for a SID the page gives several channels.
  core::LogScan scan;
  const core::ChannelPage channel_page = read_page_beside(options, [&] {
    scan = core::scan_log(log_path(options), options.dreambox, options.srvid2,
                          /*with_caids=*/true, options.threads);
  });
  const core::Document document = output_for(
      options, scan, core::reader_channels(channel_page, scan.entries));
  write_output(options,
               [&](core::OutputSink& out) { out.write(document.text); });
  note_run(options, &channel_page, scan.shrank, scan.entries.size() == 0,
           document.notes);
  std::fprintf(stderr, "%s\n", core::format_stats(document.stats).c_str());
}

std::string failure_line(const std::string& message, const Options& options) {
  for (size_t i = 0; i < options.paths.size(); ++i) {
    const std::string& path = options.paths[i];
    if (message == path && !(i == 0 && log_from_standard_input(options))) {
      return std::string(kProgram) + ": " + (path.empty() ? "''" : path) +
             ": " + no_regular_file_reason(path);
    }
  }
  return std::string(kProgram) + ": " + message;
}

}  // namespace cli
