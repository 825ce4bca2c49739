// SPDX-License-Identifier: MIT

#include "log/reader_cache.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/text.h"

namespace core {
namespace {

// Lines whose texts after "by" share their start to various depths, around
// the 32 bytes a key holds and the 32 after them: names that end and "("
// that stand before, at and after each end, short tails that a key holds
// whole, and the same tails behind a "by" that starts no word.
std::vector<std::string> lines_that_share_keys() {
  std::vector<std::string> tails;
  for (const size_t name_length :
       {1, 12, 27, 28, 29, 30, 31, 40, 58, 59, 60, 61, 62, 70}) {
    for (const char* after : {"(", " (", "  (", "", " - RTL HD",
                              "(P/1/2/2) - Первый", "x (", "y (P)"}) {
      tails.push_back("by " + std::string(name_length, 'n') + after);
    }
  }
  tails.push_back("by  (");
  // "\s+" gives up a space only when no "(" follows the longer run's name,
  // wherever in the line that would be.
  for (const size_t length : {20, 40, 70}) {
    const std::string tail = std::string("by  (").append(length, 'q');
    tails.push_back(tail);
    tails.push_back(tail + " (main)");
  }
  tails.push_back("by\u00A0name (");
  tails.push_back("by name\u00A0(");
  std::vector<std::string> lines;
  for (const char* prefix : {"(1@2/3/00AF/ ", "(1@2/3/00AF/ x", "Я"}) {
    for (const std::string& tail : tails) lines.push_back(prefix + tail);
  }
  return lines;
}

// The trimmed name the matcher gives, or "UNKNOWN".
std::string expected_reader(ReaderMatcher& matcher, std::string_view line) {
  const std::optional<std::string_view> name =
      matcher.match(line, find_by(line));
  return std::string(name ? trim(*name) : "UNKNOWN");
}

TEST(ReaderCache, NamesWhatTheMatcherNames) {
  const std::vector<std::string> lines = lines_that_share_keys();
  ReaderMatcher matcher;
  ReaderCache cache;
  Entries entries;
  EntriesWriter writer(entries);
  // Twice, forwards and backwards, so that each line meets keys that lines
  // before and after it left.
  for (int round = 0; round < 4; ++round) {
    for (size_t k = 0; k < lines.size(); ++k) {
      const std::string& line =
          round % 2 ? lines[lines.size() - 1 - k] : lines[k];
      SCOPED_TRACE(line);
      const std::string expected = expected_reader(matcher, line);
      const std::optional<ReaderCache::CachedReader> known =
          cache.find(line, find_by(line));
      if (!known) {
        const uint32_t index = cache.add(line, find_by(line), matcher, writer);
        ASSERT_EQ(entries.readers()[index], expected);
        continue;
      }
      ASSERT_EQ(entries.readers()[known->reader_index], expected);
      // What follows the deciding bytes does not matter.
      ASSERT_LE(known->decided_by, line.size());
      if (known->decided_by < line.size()) {
        const std::string changed =
            line.substr(0, known->decided_by) + "x (1) by other (";
        ASSERT_EQ(expected_reader(matcher, changed), expected);
      }
    }
  }
}

}  // namespace
}  // namespace core
