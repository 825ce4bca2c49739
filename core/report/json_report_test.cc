// SPDX-License-Identifier: MIT

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "processing.h"

namespace core {
namespace {

// Checks the JSON report in two ways: against one literal document, and against the text report by
// rebuilding that report's lines from the parsed JSON. Both tests share the log and the map below.
// The log holds five lines but four distinct pairs of reader and SID, because r1 asks for 00AF
// (175) twice.
constexpr char kLog[] =
    "x (1@0/0/00AF/ by r1 (\n"
    "x (1@0/0/01C8/ by r1 (\n"
    "x (1@0/0/00AF/ by r1 (\n"
    "x (1@0/0/01C8/ by \"r2\" ✓ (\n"
    "x (1@0/0/0001/ by r3 (\n";
// SID 1 is in the map with an empty name, which must count as unresolved just like 456, which is
// absent.
const SidMap kSidMap = {{"175", "Один | One"}, {"1", ""}};

// The detailed report's lines, rebuilt from the JSON document.
std::vector<std::string> lines_of(const nlohmann::json& document,
                                  bool group_by_reader) {
  std::vector<std::string> lines;
  for (const auto& reader : document["readers"]) {
    if (group_by_reader) {
      lines.push_back("=== " + reader["reader"].get<std::string>() + " ===");
    }
    for (const auto& sid : reader["sids"]) {
      std::string line = std::to_string(sid["sid"].get<int>()) + " " +
                         sid["hex"].get<std::string>();
      // A null channel adds no trailing space, matching the text report, which trims its lines on
      // the right.
      if (!sid["channel"].is_null()) {
        line.append(" ").append(sid["channel"].get<std::string>());
      }
      lines.push_back(line);
    }
  }
  return lines;
}

TEST(JsonReport, WholeDocument) {
  const Document document =
      format_json(parse_log_text(kLog, /*dreambox_mode=*/false), kSidMap,
                  /*only_unresolved=*/true);
  // SID 175 of r1 is resolved and so left out of the list, yet it stays in the totals. Quotes are
  // escaped, while the check mark stays as raw UTF-8.
  EXPECT_EQ(document.text,
            R"({"readers":[{"reader":"r1","sids":[{"sid":456,"hex":"01C8",)"
            R"("channel":null}]},{"reader":"\"r2\" ✓","sids":[{"sid":456,)"
            R"("hex":"01C8","channel":null}]},{"reader":"r3","sids":[{"sid":1,)"
            R"("hex":"0001","channel":null}]}],"stats":{"total":4,)"
            R"("resolved":1,"unresolved":3}})"
            "\n");
  EXPECT_EQ(document.stats, (Stats{4, 1, 3}));
}

TEST(JsonReport, AgreesWithTheTextReportInEveryMode) {
  const Entries entries = parse_log_text(kLog, /*dreambox_mode=*/false);
  for (const bool group_by_reader : {false, true}) {
    for (const bool only_unresolved : {false, true}) {
      SCOPED_TRACE(testing::Message() << group_by_reader << only_unresolved);
      // Both list modes stay off, since they neither look up channels nor count anything that
      // could be compared.
      const Report report =
          build_results(entries, kSidMap, group_by_reader, only_unresolved,
                        /*group_hex=*/false, /*group_dec=*/false);
      const Document document = format_json(entries, kSidMap, only_unresolved);
      const nlohmann::json parsed = nlohmann::json::parse(document.text);
      EXPECT_EQ(lines_of(parsed, group_by_reader), report.lines);
      EXPECT_EQ(document.stats, report.stats);
      EXPECT_EQ(parsed["stats"]["total"], report.stats.total);
    }
  }
}

}  // namespace
}  // namespace core
