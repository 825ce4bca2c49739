// SPDX-License-Identifier: MIT

#include "reader_cache.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text.h"

namespace core {
namespace {

// Lines whose texts after "by" share their start to various depths, around
// the 32 bytes a key holds: names that end and "(" that stand before, at
// and after the key's end, short tails that a key holds whole, and the same
// tails behind a "by" that starts no word.
std::vector<std::string> lines_that_share_keys() {
  std::vector<std::string> tails;
  for (const size_t name_length : {1, 12, 27, 28, 29, 30, 31, 40}) {
    for (const char* after : {"(", " (", "  (", "", " - RTL HD",
                              "(P/1/2/2) - Первый", "x (", "y (P)"}) {
      tails.push_back("by " + std::string(name_length, 'n') + after);
    }
  }
  tails.push_back("by  (");
  tails.push_back("by\u00A0name (");
  tails.push_back("by name\u00A0(");
  std::vector<std::string> lines;
  for (const char* prefix : {"(1@2/3/00AF/ ", "(1@2/3/00AF/ x", "Я"}) {
    for (const std::string& tail : tails) lines.push_back(prefix + tail);
  }
  return lines;
}

TEST(ReaderCache, NamesWhatTheMatcherNames) {
  const std::vector<std::string> lines = lines_that_share_keys();
  ReaderMatcher matcher;
  ReaderCache cache;
  Entries entries;
  // Twice, forwards and backwards, so that each line meets keys that lines
  // before and after it left.
  for (int round = 0; round < 4; ++round) {
    for (size_t k = 0; k < lines.size(); ++k) {
      const std::string& line =
          round % 2 ? lines[lines.size() - 1 - k] : lines[k];
      SCOPED_TRACE(line);
      const std::optional<std::string_view> name = matcher.match(line);
      const std::string expected(name ? trim(*name) : "UNKNOWN");
      const uint32_t index =
          cache.reader_index(line, find_by(line), matcher, entries);
      ASSERT_EQ(entries.readers()[index], expected);
    }
  }
}

}  // namespace
}  // namespace core
