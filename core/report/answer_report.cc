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
#include "report/resolved_sids.h"

namespace core {

namespace {

constexpr char kNoReaderLabel[] = "no reader";

// A label longer than this pushes only its own row's counts to the right.
constexpr size_t kMaxFirstColumns = 40;

// The channel "page" names "sid" with, or "" without a page.
std::string_view channel_on(const SidMap* page, uint16_t sid) {
  return page == nullptr ? std::string_view() : channel_of(*page, sid);
}

// One row of the table: the first column, the counts, and the channel.
constexpr size_t kCounts = 9;
struct Row {
  std::string first;
  std::array<std::string, kCounts> counts;
  std::string_view channel;
};

Row row_of(std::string first, const AnswerCounts& c,
           std::string_view channel = {}) {
  const std::optional<uint64_t> average = c.found_ms_average();
  return {std::move(first),
          {std::to_string(c.answers), std::to_string(c.found),
           std::to_string(c.cache), std::to_string(c.not_found),
           std::to_string(c.timeout), std::to_string(c.rejected),
           std::to_string(c.other),
           average ? std::to_string(*average) : std::string("-"),
           c.found ? std::to_string(c.found_ms_max) : std::string("-")},
          channel};
}

// The characters of "text", which the terminal shows one column each.
size_t columns_of(std::string_view text) {
  return std::count_if(text.begin(), text.end(),
                       [](char c) { return !is_continuation(c); });
}

nlohmann::ordered_json found_ms_json(const AnswerCounts& c) {
  const std::optional<uint64_t> average = c.found_ms_average();
  if (!average) return nullptr;
  return {{"avg", *average}, {"max", c.found_ms_max}};
}

void add_counts(const AnswerCounts& c, nlohmann::ordered_json& object) {
  object["answers"] = c.answers;
  object["found"] = c.found;
  object["cache"] = c.cache;
  object["not_found"] = c.not_found;
  object["timeout"] = c.timeout;
  object["rejected"] = c.rejected;
  object["other"] = c.other;
  object["found_ms"] = found_ms_json(c);
}

nlohmann::ordered_json reader_json(const ReaderAnswers& reader,
                                   const SidMap* page, bool named) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  if (named) object["reader"] = reader.reader;
  add_counts(reader.counts, object);
  nlohmann::ordered_json sids = nlohmann::ordered_json::array();
  for (const SidAnswers& s : reader.sids) {
    nlohmann::ordered_json sid = {{"sid", s.sid}, {"hex", sid_hex(s.sid)}};
    const std::string_view channel = channel_on(page, s.sid);
    sid["channel"] = channel.empty() ? nlohmann::ordered_json(nullptr)
                                     : nlohmann::ordered_json(channel);
    add_counts(s.counts, sid);
    sids.push_back(std::move(sid));
  }
  object["sids"] = std::move(sids);
  return object;
}

}  // namespace

std::string format_answer_table(const AnswerStats& stats, const SidMap* page) {
  std::vector<Row> rows;
  std::vector<bool> starts_block;  // a reader's row, after a blank line
  const auto add_reader = [&](const ReaderAnswers& reader,
                              std::string_view label) {
    rows.push_back(row_of(std::string(label), reader.counts));
    starts_block.push_back(true);
    for (const SidAnswers& s : reader.sids) {
      std::string sid = std::to_string(s.sid);
      sid.insert(0, 7 - sid.size(), ' ');  // "  " and five digits at most
      sid.append(" ").append(sid_hex(s.sid));
      rows.push_back(row_of(std::move(sid), s.counts, channel_on(page, s.sid)));
      starts_block.push_back(false);
    }
  };
  for (const ReaderAnswers& reader : stats.readers) {
    add_reader(reader, reader.reader);
  }
  if (stats.no_reader) add_reader(*stats.no_reader, kNoReaderLabel);

  Row header{"READER / SID",
             {"ANSWERS", "FOUND", "CACHE", "NOT FOUND", "TIMEOUT", "REJECTED",
              "OTHER", "AVG MS", "MAX MS"},
             "CHANNEL"};
  size_t first_width = columns_of(header.first);
  std::array<size_t, kCounts> widths{};
  const auto measure = [&](const Row& row) {
    first_width = std::clamp(columns_of(row.first), first_width,
                             std::max(first_width, kMaxFirstColumns));
    for (size_t i = 0; i < kCounts; ++i) {
      widths[i] = std::max(widths[i], row.counts[i].size());
    }
  };
  measure(header);
  for (const Row& row : rows) measure(row);
  std::string text;
  const auto write = [&](const Row& row) {
    std::string line = row.first;
    line.append(first_width - std::min(first_width, columns_of(row.first)),
                ' ');
    for (size_t i = 0; i < kCounts; ++i) {
      line.append(2 + widths[i] - row.counts[i].size(), ' ');
      line += row.counts[i];
    }
    if (!row.channel.empty()) line.append("  ").append(row.channel);
    text.append(line).append("\n");
  };
  write(header);
  for (size_t i = 0; i < rows.size(); ++i) {
    if (starts_block[i] && i > 0) text += '\n';
    write(rows[i]);
  }
  return text;
}

std::string format_answer_json(const AnswerStats& stats, const SidMap* page) {
  nlohmann::ordered_json readers = nlohmann::ordered_json::array();
  for (const ReaderAnswers& reader : stats.readers) {
    readers.push_back(reader_json(reader, page, /*named=*/true));
  }
  const nlohmann::ordered_json document = {
      {"readers", std::move(readers)},
      {"no_reader", stats.no_reader
                        ? reader_json(*stats.no_reader, page, /*named=*/false)
                        : nlohmann::ordered_json(nullptr)}};
  // The names are valid UTF-8 already; replacing keeps dump() from throwing.
  return document.dump(-1, ' ', /*ensure_ascii=*/false,
                       nlohmann::ordered_json::error_handler_t::replace) +
         "\n";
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
