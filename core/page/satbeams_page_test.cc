// SPDX-License-Identifier: MIT

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "processing.h"
#include "test_util.h"

namespace core {
namespace {

// A transponder's group row and header row in SatBeams' shape; the header
// names "Channel" and "SID" where "channel_column" and "sid_column" say.
std::string group(std::string_view rows, size_t channel_column = 2,
                  size_t sid_column = 5) {
  // The header has seven cells because channel_row writes seven: a column's index in this row is
  // its index in every channel row below it.
  std::string header = "<tr class=\"head_tr group-1\">";
  for (size_t i = 0; i < 7; ++i) {
    header += "<th><div>";
    if (i == channel_column) {
      // columns_of compares a cell's first shown line with the whole word "Channel", so the
      // padding span added after it must not become part of that line.
      header += "<span class=' sort sort_channel'>Channel</span>";
    } else if (i == sid_column) {
      header +=
          "<span class=' sort sort_sid'>SID <img alt=\"asc\" "
          "src=\"/asc.gif\" /> </span>";
    } else {
      header += "&nbsp;";
    }
    header += "<span class=\"filter\">&nbsp;</span></div></th>";
  }
  // The group row has three cells, too few to reach the SID column under either header used here
  // (3 <= 5, or 3 <= 4 for the name), so the reader takes it for a transponder, not a channel.
  return "<tr id=\"id-1-freq\" class=\"index group_tr\"><td></td>"
         "<td class=\"group_td nobr\" colspan=\"12\"><div title=\"Freq.\">"
         "10719</div></td><td>&nbsp;</td></tr>" +
         header + "</tr>\n" + std::string(rows);
}

// The name stands in cell 2 and the SID in cell 5, the defaults of group(); a header with other
// columns needs rows of its own.
std::string channel_row(std::string_view name, std::string_view sid) {
  return "<tr class=\"index class_tr group-1\"><td></td><td>1</td><td><a "
         "name=\"channel-1\"></a><span title=\"&nbsp;\"><a href=\"x\">" +
         std::string(name) + "</a></span></td><td>TV</td><td>Conax</td>" +
         "<td class=\"align_right\">" + std::string(sid) +
         "</td><td>Vadim</td></tr>\n";
}

std::string satbeams_page(std::string_view groups,
                          std::string_view id = "channel_grid") {
  return "<html><body><div id=\"table_wrap\"><table cellpadding=\"0\" "
         "id=\"" +
         std::string(id) + "\">" + std::string(groups) +
         "</table></div></body></html>";
}

TEST(SatBeamsPage, ReadsTheColumnsTheHeaderNames) {
  // The last row tells whether stale columns are dropped: by the first header's 2 and 5 it would
  // read as name "TV" with an empty SID, by its own 4 and 3 as "freenet TV" with SID 7.
  const std::string page = satbeams_page(
      group(channel_row("Cinemax Central Europe HD", "4406") +
            channel_row("Jin\t\tTV   HD", "8021") +
            // SID 0 stands for one nobody knows.
            channel_row("test card", "0") + channel_row("", "4407")) +
      // The next transponder's header names its columns again.
      group("<tr><td></td><td></td><td>TV</td><td>7</td><td>freenet TV</td>"
            "<td></td><td></td></tr>\n",
            4, 3));
  // The table has no width of 720, so kAuto has to find the grid by its id.
  const ChannelPage reading = read_channel_page_text(page, PageLayout::kAuto);
  EXPECT_EQ(reading.layout, PageLayout::kSatBeams);
  EXPECT_EQ(reading.sid_map, (SidMap{{"4406", "Cinemax Central Europe HD"},
                                     {"8021", "Jin TV HD"},
                                     {"7", "freenet TV"}}));
}

TEST(SatBeamsPage, NeedsItsGridAndAHeader) {
  const std::string rows = channel_row("Cinemax Central Europe HD", "4406");
  EXPECT_THAT(read_channel_page_text(satbeams_page(group(rows), "other_grid"),
                                     PageLayout::kSatBeams)
                  .sid_map,
              testing::IsEmpty());
  // Without a header row the columns stay kNoColumn, so even a full row of seven cells counts as
  // too short and gives no channel.
  EXPECT_THAT(read_channel_page_text(satbeams_page(rows), PageLayout::kSatBeams)
                  .sid_map,
              testing::IsEmpty());
}

TEST(SatBeamsPage, EveryRowKeepsItsCaSystemsPackagesAndTransponder) {
  const std::string header =
      "<tr class=\"head_tr\"><th>Channel</th><th>Encryption</th>"
      "<th>Package</th><th>SID</th></tr>";
  // The "Band" element comes first so that the frequency must be found by its title, not its
  // position. The single cell passes the name column's check (1 > 0), and only the SID column's (1
  // <= 3) marks a group row.
  const auto group_row = [](std::string_view frequency, std::string_view pol) {
    return "<tr class=\"group_tr\"><td colspan=\"4\"><div title=\"Band\">Ku"
           "</div><div title=\"Freq.\">" +
           std::string(frequency) +
           "<span>&nbsp;</span></div><div title=\"Pol.\">" + std::string(pol) +
           "</div></td></tr>";
  };
  // Both channels share SID 4406: the map can keep one name for it, while the rows must keep both,
  // each with the transponder above it.
  const std::string page = satbeams_page(
      group_row("10719", "V") + header +
      "<tr><td>Cinemax HD</td><td>Conax<br />Nagravision 2</td>"
      "<td>Cyfrowy Polsat<br />nc+</td><td>4406</td></tr>" +
      group_row("11200", "H") + header +
      "<tr><td>4fun Dance</td><td><span title=\"Free to Air\">FTA</span></td>"
      "<td>&nbsp;</td><td>4406</td></tr>");
  const ChannelPage reading =
      read_channel_page_text(page, PageLayout::kSatBeams);
  const std::vector<ChannelRow>& rows = reading.rows.at(4406);
  // Stops the test here on a wrong count, since rows[1] below would otherwise read past the end.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (ChannelRow{"Cinemax HD",
                                 {"Conax", "Nagravision 2"},
                                 false,
                                 {"Cyfrowy Polsat", "nc+"},
                                 "10719 V"}));
  // "FTA" sets the flag instead of naming a CA system, and a cell of "&nbsp;" gives no package.
  EXPECT_EQ(rows[1], (ChannelRow{"4fun Dance", {}, true, {}, "11200 H"}));
}

}  // namespace
}  // namespace core
