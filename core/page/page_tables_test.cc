// SPDX-License-Identifier: MIT

#include "page/page_tables.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "page/html_document.h"
#include "page/page_text.h"

namespace core {
namespace {

// The columns each row of the page's first table starts its cells in.
std::vector<std::vector<size_t>> columns_of(std::string_view html) {
  const std::string page = normalize_page(html);
  const HtmlDocument document(page);
  std::vector<std::vector<size_t>> columns;
  RowLayout layout;
  // The page must hold a table, since the first one is taken unchecked. One RowLayout serves all
  // its rows, or the row spans would be lost between them.
  for (const GumboNode* row : own_rows(page_tables(document.root())[0])) {
    // push_back copies the columns, which the next call of place overwrites.
    columns.push_back(layout.place(own_cells(row)));
  }
  return columns;
}

// The attribute " 2x" counts as 2 and colspan=0 as 1. In the third row "f" takes column 1 and "g"
// skips column 2, still held by "e"; by the fourth row all spans have ended and it starts at 0
// again. In the wide table "b" is cut from five columns to the last one, 999, leaving none for
// "c".
TEST(PageTables, RowsLaidOutWithTheirSpans) {
  EXPECT_EQ(
      columns_of("<table>"
                 "<tr><td rowspan=3>a<td colspan=2>b<td rowspan=2>c"
                 "<tr><td>d<td rowspan=\" 2x\">e"
                 "<tr><td colspan=0>f<td>g"
                 "<tr><td>h<td>i</table>"),
      (std::vector<std::vector<size_t>>{{0, 1, 3}, {1, 2}, {1, 3}, {0, 1}}));
  // Spans end at HTML's limit of 1000 columns.
  EXPECT_EQ(columns_of("<table><tr><td colspan=999>a<td colspan=5>b<td>c"
                       "</table>"),
            (std::vector<std::vector<size_t>>{{0, 999, kNoColumn}}));
}

TEST(PageTables, OwnRowsAndCellsLeaveNestedTablesTheirs) {
  const std::string page = normalize_page(
      "<table id=outer><thead><tr><th>h</thead>"
      "<tr><td>a<table id=inner><tr><td>x<td>y</table><td>b</table>");
  const HtmlDocument document(page);
  const std::vector<const GumboNode*> tables = page_tables(document.root());
  // The lines below index into the tables, so a wrong count has to end the test here.
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(attribute(tables[0], "id"), "outer");
  const std::vector<const GumboNode*> rows = own_rows(tables[0]);
  // The header row and the row after it make 2; counting the inner table's row would give 3.
  // Likewise the second row has the cells "a" and "b", not "x" and "y" as well.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(own_cell_count(rows[0]), 1u);
  EXPECT_EQ(own_cells(rows[1]).size(), 2u);
  EXPECT_EQ(own_cells(own_rows(tables[1])[0]).size(), 2u);
}

// The cases cover text joined across inline elements, white space reduced to one space, lines
// ended by "br", "div" and "p", and content left out without a gap, as in "af" and "ac".
TEST(PageTables, ShownLinesAsABrowserShowsThem) {
  const struct {
    const char* cell;
    std::vector<std::string> lines;
  } cases[] = {
      {"<b>Sport </b>HD", {"Sport HD"}},
      {" Jin\t\tTV&nbsp;&nbsp;HD\n", {"Jin TV HD"}},
      {"RTS 1</font><font size=1> (Senegal)<br>Dakar",
       {"RTS 1 (Senegal)", "Dakar"}},
      {"<br><br>a<div>b</div><p>c", {"a", "b", "c"}},
      {"a<!-- b --><script>c</script><style>d</style><template>e</template>f",
       {"af"}},
      {"a<table><tr><td>b</table>c", {"ac"}},
      {"&#1;x", {"\x01x"}},
      // A raw control character comes back as it was, not as U+FFFD.
      {"\x01y\x7F", {"\x01y\x7F"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cell);
    // normalize_page has to run before the parser, since it puts the markers in place that
    // shown_lines turns back into raw control characters.
    const std::string page =
        normalize_page("<table><tr><td>" + std::string(c.cell) + "</table>");
    const HtmlDocument document(page);
    const GumboNode* cell =
        own_cells(own_rows(page_tables(document.root())[0])[0])[0];
    EXPECT_EQ(shown_lines(cell), c.lines);
  }
}

// The values sit on both sides of each limit: "65535" and "65536" for the range, "00001" and
// "123456" for the length. No-break spaces around the number are trimmed, while a space inside it
// makes it none.
TEST(PageTables, PageSidIsADecimalNumberOfOneToFiveDigits) {
  const struct {
    const char* text;
    std::optional<uint16_t> sid;
  } cases[] = {
      {"4409", 4409},
      {"\u00A0\u00A04409\u00A0", 4409},
      {"0", 0},
      {"00001", 1},
      {"65535", 65535},
      {"65536", std::nullopt},
      {"123456", std::nullopt},
      {"", std::nullopt},
      {"+1", std::nullopt},
      {"1 2", std::nullopt},
      {"318-11000", std::nullopt},
      {"SID", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(page_sid(c.text), c.sid);
  }
}

}  // namespace
}  // namespace core
