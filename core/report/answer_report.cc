// SPDX-License-Identifier: MIT
// format_answer_table, format_answer_json and format_answer_totals: what the
// log says of each reader's answers.

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/text.h"
#include "processing.h"
#include "report/answer_rows.h"
#include "report/resolved_sids.h"

namespace core {

namespace {

// The channel "page" gives "sid" of the reader of index "reader", or ""
// without a page.
std::string_view channel_on(const ReaderChannels* page, uint32_t reader,
                            uint16_t sid) {
  return page == nullptr ? std::string_view() : page->channel(reader, sid);
}

// "   14 000E", a SID row's first column: "  " and the decimal form right
// in five columns, then the hex form.
std::string sid_label(uint16_t sid) {
  std::string label = std::to_string(sid);
  label.insert(0, 7 - label.size(), ' ');
  return label.append(" ").append(sid_hex(sid));
}

// Calls visit(reader, label, index) for each reader of "stats", "no reader"
// last with the index after the readers'.
template <typename Visit>
void for_each_reader(const AnswerStats& stats, Visit visit) {
  for (uint32_t i = 0; i < stats.readers.size(); ++i) {
    visit(stats.readers[i], stats.readers[i].reader, i);
  }
  if (stats.no_reader) {
    visit(*stats.no_reader, kNoReaderLabel,
          static_cast<uint32_t>(stats.readers.size()));
  }
}

// One reader's object, written a SID at a time; "named" with its name.
void write_reader_json(const ReaderAnswers& reader, uint32_t index,
                       const ReaderChannels* page, bool named,
                       OutputSink& out) {
  std::string json = "{";
  if (named) json.append("\"reader\":").append(json_string(reader.reader));
  append_first_and_last_json(reader, json);
  append_counts_json(reader.counts, json);
  if (!named) json.erase(1, 1);  // the comma before the first member
  json.append(",\"sids\":[");
  out.write(json);
  for (size_t i = 0; i < reader.sids.size(); ++i) {
    const SidAnswers& s = reader.sids[i];
    json.assign(i == 0 ? "{" : ",{");
    json.append("\"sid\":").append(std::to_string(s.sid));
    json.append(",\"hex\":\"").append(sid_hex(s.sid)).append("\"");
    const std::string_view channel = channel_on(page, index, s.sid);
    json.append(",\"channel\":")
        .append(channel.empty() ? "null" : json_string(channel));
    append_counts_json(s.counts, json);
    json += '}';
    out.write(json);
  }
  out.write("]}");
}

}  // namespace

void write_answer_table(const AnswerStats& stats, const ReaderChannels* page,
                        OutputSink& out) {
  constexpr std::string_view kHeaderFirst = "READER / SID";
  Widths widths{kHeaderFirst.size()};
  widths.measure_header(kHeaderFirst.size());
  for_each_reader(stats, [&](const ReaderAnswers& reader,
                             std::string_view label, uint32_t) {
    widths.measure(columns_of(label), reader.counts);
    for (const SidAnswers& s : reader.sids) {
      widths.measure(sid_label(s.sid).size(), s.counts);
    }
  });
  std::string line;
  write_header_row(widths, kHeaderFirst, "CHANNEL / FIRST AND LAST ANSWER",
                   line, out);
  bool first_reader = true;
  for_each_reader(stats, [&](const ReaderAnswers& reader,
                             std::string_view label, uint32_t index) {
    if (!first_reader) out.write("\n");
    first_reader = false;
    write_row(widths, label, reader.counts, first_and_last(reader), line, out);
    for (const SidAnswers& s : reader.sids) {
      write_row(widths, sid_label(s.sid), s.counts,
                channel_on(page, index, s.sid), line, out);
    }
  });
}

void write_answer_json(const AnswerStats& stats, const ReaderChannels* page,
                       OutputSink& out) {
  out.write("{\"readers\":[");
  for (size_t i = 0; i < stats.readers.size(); ++i) {
    if (i > 0) out.write(",");
    write_reader_json(stats.readers[i], static_cast<uint32_t>(i), page,
                      /*named=*/true, out);
  }
  out.write("],\"no_reader\":");
  if (stats.no_reader) {
    write_reader_json(*stats.no_reader,
                      static_cast<uint32_t>(stats.readers.size()), page,
                      /*named=*/false, out);
  } else {
    out.write("null");
  }
  out.write("}\n");
}

std::string format_answer_totals(const AnswerCounts& c) {
  return "answers: " + std::to_string(c.answers) +
         " | found: " + std::to_string(c.found) +
         " | cache: " + std::to_string(c.cache) +
         " | not found: " + std::to_string(c.not_found) +
         " | timeout: " + std::to_string(c.timeout) +
         " | rejected: " + std::to_string(c.rejected) +
         " | other: " + std::to_string(c.other);
}

}  // namespace core
