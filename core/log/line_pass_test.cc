// SPDX-License-Identifier: MIT

#include "log/line_pass.h"

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace core {

// So that the test list names the variant, not its bytes.
void PrintTo(const LinePassVariant& variant, std::ostream* out) {
  *out << variant.name;
}

void PrintTo(const MarkedLine& line, std::ostream* out) {
  *out << "{start " << line.start << ", length " << line.length << ", marker "
       << line.first_marker << ", by " << line.first_by << ", high "
       << line.first_non_ascii << "}";
}

namespace {

// The line pass the slow and obvious way.
std::vector<MarkedLine> reference_lines(std::string_view text, char marker) {
  std::vector<MarkedLine> lines;
  for (size_t start = 0; start <= text.size();) {
    const size_t end = std::min(text.find_first_of("\r\n", start), text.size());
    const std::string_view line = text.substr(start, end - start);
    size_t first_non_ascii = std::string_view::npos;
    for (size_t i = 0; i < line.size(); ++i) {
      if (static_cast<unsigned char>(line[i]) >= 0x80) {
        first_non_ascii = i;
        break;
      }
    }
    if (line.find(marker) != std::string_view::npos) {
      lines.push_back({start, line.size(), line.find(marker), line.find("by"),
                       first_non_ascii});
    }
    start = end + 1;
  }
  return lines;
}

// Every variant against the reference, on every suffix of texts that put
// line ends, markers, "by" and high bytes at each offset of a 64-byte block
// and across its edges. Each variant this machine runs is a test of its own,
// so the test list shows which ran.
class LinePassVariants : public testing::TestWithParam<LinePassVariant> {};

TEST_P(LinePassVariants, MatchesTheReference) {
  const LinePass collect = GetParam().pass;
  for (const char* end : {"\n", "\r\n", "\r", ""}) {
    for (size_t at = 0; at < 140; ++at) {
      for (const char* special : {"@", "&", "by", "b", "\xC3", "\x80"}) {
        std::string text(at, 'x');
        text += special;
        text.append(140 - at, special[0] == '@' ? '\xD0' : '@');
        text.insert(at / 2, end);
        text.insert(at / 3, "y@b");
        text += "tail@\xE2 b";
        for (size_t from = 0; from < 70; from += 23) {
          const std::string_view suffix = std::string_view(text).substr(from);
          for (const char marker : {'@', '&'}) {
            // Room left over from a longer text must not show.
            std::vector<MarkedLine> lines(100, MarkedLine{1, 2, 3, 4, 5});
            lines.resize(collect(suffix, marker, lines));
            ASSERT_EQ(lines, reference_lines(suffix, marker))
                << "at " << at << " from " << from << " marker " << marker;
          }
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    All, LinePassVariants, testing::ValuesIn(line_pass_variants()),
    [](const testing::TestParamInfo<LinePassVariant>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace core
