// SPDX-License-Identifier: MIT

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "processing.h"
#include "test_util.h"

namespace core {
namespace {

// A transponder in KingOfSat's shape: its "table.frq", then the "table.fl"
// of "rows".
std::string kingofsat_transponder(std::string_view rows,
                                  std::string_view table_class = "fl") {
  // Only the frequency cell has class "bld", so the reader's transponder for this table is
  // "10719.25" without the "V". The list's table comes after the "frq" one in document order,
  // which is what ties its rows to that transponder.
  return "<table class=\"frq\"><tr><td class=\"pos\">13.0&deg;E</td>"
         "<td class=\"bld\">10719.25</td><td>V</td><td>27500 3/4</td>"
         "</tr></table>\n<div id=\"m0\"><table class=\"" +
         std::string(table_class) + "\">\n" + std::string(rows) +
         "</table></div>\n";
}

// Both arguments go in as raw HTML, so a test can pass links, entities or nothing. "pays" and
// "w3-hide-small" contain an "s" but are not the class "s", so the SID is still taken from its own
// cell.
std::string channel_row(std::string_view name_cell, std::string_view sid) {
  return "<tr bgcolor=\"#DDD0B8\"><td class=\"v px3\"></td><td></td>"
         "<td class=\"ch\">\n   " +
         std::string(name_cell) +
         "</td><td class=\"w3-hide-small pays\">Polska</td>"
         "<td class=\"cr\">Conax<br />Irdeto 2</td><td class=\"s\">" +
         std::string(sid) +
         "</td><td class=\"w3-hide-small mpeg4\">165</td></tr>";
}

TEST(KingOfSatPage, NameIsTheLinksTextAndSidTheSCell) {
  // "044090" would fit in 16 bits as 44090, so its length alone must rule it out; 65536 is one
  // past the largest SID.
  const std::string page =
      "<html><head><meta charset=\"UTF-8\"></head><body>" +
      kingofsat_transponder(
          // The header row uses the data rows' classes.
          channel_row("Name", "SID") +
          channel_row("<a title=\"Id: Cinemax HD\" class=\"A3\">Cinemax HD "
                      "Eastern Europe</a>",
                      "4406") +
          // The grey note after the name is a line of its own.
          channel_row("<A class=\"A3\" title=\"Id: TVP HD\" HREF=\"x\">TVP "
                      "HD</A><br /><font color=\"#808080\"><a title=\"HD\">"
                      "note</a></font>",
                      "4408") +
          channel_row("<i>CANAL+ 4K ULTRA HD</i>", "&nbsp;4413 ") +
          channel_row("IEPG\tData", "18") +
          // No name, a SID of six digits, and a SID past 65535: skipped.
          channel_row("", "4500") + channel_row("Too long", "044090") +
          channel_row("Too big", "65536")) +
      kingofsat_transponder(channel_row("<a>Первый канал HD</a>", "1001")) +
      "</body></html>";
  const ChannelPage reading = read_channel_page_text(page, PageLayout::kAuto);
  EXPECT_EQ(reading.layout, PageLayout::kKingOfSat);
  // SID 1001 comes from the second transponder's table: every list on the page adds to one map.
  EXPECT_EQ(reading.sid_map, (SidMap{{"4406", "Cinemax HD Eastern Europe"},
                                     {"4408", "TVP HD"},
                                     {"4413", "CANAL+ 4K ULTRA HD"},
                                     {"18", "IEPG Data"},
                                     {"1001", "Первый канал HD"}}));
}

TEST(KingOfSatPage, OnlyTheChannelListTablesCount) {
  const std::string rows = channel_row("<a>Cinemax HD</a>", "4406");
  // As a second "frq" table, the rows are searched for a transponder and never for channels,
  // though their cells have the right classes.
  EXPECT_THAT(read_channel_page_text(kingofsat_transponder(rows, "frq"),
                                     PageLayout::kKingOfSat)
                  .sid_map,
              testing::IsEmpty());
  // The class attribute is matched word by word, so "fl" counts beside another class.
  EXPECT_EQ(read_channel_page_text(kingofsat_transponder(rows, "x fl"),
                                   PageLayout::kKingOfSat)
                .sid_map,
            (SidMap{{"4406", "Cinemax HD"}}));
}

TEST(KingOfSatPage, EveryRowKeepsItsCaSystemsPackagesAndTransponder) {
  const std::string row =
      "<tr><td class=\"ch\"><a>Cinemax HD</a></td>"
      "<td class=\"w3-hide-small bq\"><a class=\"bq\">Cyfrowy Polsat</a><br>"
      "<a class=\"bq\">Orange Polska</a></td>"
      "<td class=\"cr\">Conax<br />Irdeto 2</td><td class=\"s\">4406</td></tr>";
  // The SID repeats the first row's on purpose, to show that both rows are kept under it.
  const std::string free_row =
      "<tr><td class=\"ch\"><a>TVP Info</a></td><td class=\"bq\"></td>"
      "<td class=\"cr\">FTA</td><td class=\"s\">4406</td></tr>";
  // The middle table has no "bld" cell, so it leaves the earlier transponder standing. The last
  // one replaces it with its first two bold cells, "11200.00 H"; the third, 27500, is ignored.
  const std::string page =
      kingofsat_transponder(row) +
      "<table class=\"frq\"><tr><td>Pos</td><td>Frequence</td><td>Pol</td>"
      "</tr></table>"  // a header: no transponder
      "<table class=\"frq\"><tr><td class=\"bld\">11200.00</td>"
      "<td class=\"bld\">H</td><td class=\"bld\">27500</td></tr></table>"
      "<table class=\"fl\">" +
      free_row + "</table>";
  const ChannelPage reading =
      read_channel_page_text(page, PageLayout::kKingOfSat);
  ASSERT_EQ(reading.rows.count(4406), 1u);
  const std::vector<ChannelRow>& rows = reading.rows.at(4406);
  // This must stop the test on failure, as the checks below index both rows.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (ChannelRow{"Cinemax HD",
                                 {"Conax", "Irdeto 2"},
                                 false,
                                 {"Cyfrowy Polsat", "Orange Polska"},
                                 "10719.25"}));
  // "FTA" sets the free flag and is not listed as a CA system; the empty "bq" cell gives no
  // packages.
  EXPECT_EQ(rows[1], (ChannelRow{"TVP Info", {}, true, {}, "11200.00 H"}));
  // The map holds one name for each SID, and the later row's wins.
  EXPECT_EQ(reading.sid_map, (SidMap{{"4406", "TVP Info"}}));
}

}  // namespace
}  // namespace core
