// SPDX-License-Identifier: MIT

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "processing.h"
#include "test_util.h"

namespace core {
namespace {

SidMap headed(std::string_view page) {
  return read_channel_page_text(page, PageLayout::kHeaders).sid_map;
}

TEST(HeadedTables, RowsAreReadByTheColumnsTheirHeaderNamesWithItsSpans) {
  const std::string page =
      "<table>"
      "<tr><td colspan=3>Satellite 13E</td></tr>"
      // The header's spans place its words: "SID Code" in column 3.
      "<tr><th rowspan=2>Freq</th><th colspan=2>Provider Name<br>Channel "
      "Name</th><th>SID Code:</th></tr>"
      "<tr><th>logo</th><th>web</th><th>notes</th></tr>"
      // The frequency's row span takes column 0 of the rows below it.
      "<tr><td rowspan=3>10719 V</td><td>TVP Info</td><td>w</td>"
      "<td>4409</td></tr>"
      "<tr><td>TVP 1<br>TVP 2</td><td>w</td><td>4410<br>4411<br>FTA</td></tr>"
      // SID 0 names no channel; a cell of no SID, no row.
      "<tr><td>Test</td><td>w</td><td>0</td></tr>"
      "<tr><td>11000 H</td><td>Promo</td><td>w</td><td>n/a</td></tr>"
      // A later header names the columns afresh.
      "<tr><td>Service ID</td><td>Channel</td></tr>"
      "<tr><td>17</td><td>Kanal 17</td></tr>"
      "</table>"
      // A table without a header row of both words is none.
      "<table><tr><td>SID</td><td>Freq</td></tr><tr><td>5</td><td>Five</td>"
      "</tr></table>";
  EXPECT_EQ(headed(page), (SidMap{{"4409", "TVP Info"},
                                  {"4410", "TVP 1"},
                                  {"4411", "TVP 2"},
                                  {"17", "Kanal 17"}}));
}

TEST(HeadedTables, TheHeadersWordsInTheSitesLanguages) {
  for (const char* words :
       {"<td>SID<td>Name", "<th>sid<th>Канал", "<td>Service-ID<td>Sender",
        "<td>SID<td>Nazwa", "<td> SID <td>Chaîne", "<td>Sid<td>Название"}) {
    SCOPED_TRACE(words);
    EXPECT_EQ(headed(std::string("<table><tr>") + words +
                     "<tr><td>7<td>Seven</table>"),
              (SidMap{{"7", "Seven"}}));
  }
  EXPECT_THAT(headed("<table><tr><td>Side<td>Name<tr><td>7<td>Seven</table>"),
              testing::IsEmpty());
}

TEST(HeadedTables, AutoWeighsThemLastAndKeepsASitesRowDetails) {
  // A KingOfSat list that its header's words also read: the same SIDs, so
  // the site's reading wins the tie.
  const std::string kingofsat =
      "<table class=\"fl\"><tr><td class=\"ch\">Name</td><td class=\"cr\">"
      "</td><td class=\"s\">SID</td></tr>"
      "<tr><td class=\"ch\">Cinemax</td><td class=\"cr\">Conax</td>"
      "<td class=\"s\">4406</td></tr></table>";
  const ChannelPage tie = read_channel_page_text(kingofsat, PageLayout::kAuto);
  EXPECT_EQ(tie.layout, PageLayout::kKingOfSat);
  // One more table only its words read: they win, and the row the site
  // read keeps its CA systems.
  const ChannelPage more = read_channel_page_text(
      kingofsat + "<table><tr><td>Channel<td>SID<tr><td>Polsat<td>4407</table>",
      PageLayout::kAuto);
  EXPECT_EQ(more.layout, PageLayout::kHeaders);
  EXPECT_EQ(more.sid_map, (SidMap{{"4406", "Cinemax"}, {"4407", "Polsat"}}));
  EXPECT_EQ(more.rows.at(4406).front(),
            (ChannelRow{"Cinemax", {"Conax"}, false, {}, ""}));
  EXPECT_EQ(page_layout_named("headers"), PageLayout::kHeaders);
}

}  // namespace
}  // namespace core
