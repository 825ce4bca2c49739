// SPDX-License-Identifier: MIT

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "processing.h"
#include "test_util.h"

namespace core {
namespace {

// A channel table in LyngSat's shape: the title row, the header, then
// "rows". The page declares ISO-8859-1, as LyngSat's do.
std::string lyngsat_page(
    std::string_view rows,
    std::string_view header_sid = "<font color=\"darkgreen\">SID</font>") {
  return std::string(
             "<html><head><meta http-equiv=\"Content-Type\" "
             "content=\"text/html; charset=iso-8859-1\"></head><body>\n"
             "<table width=720 border cellspacing=0 cellpadding=0>\n"
             "<tr><td class=\"td-copyright\" colspan=10>Test &#169; "
             "LyngSat</td></tr>\n"
             "<tr><td width=5></td><td>Frequency</td><td><br></td>"
             "<td><i>Provider Name</i><br>Channel Name</td><td><br></td>"
             "<td>System</td><td colspan=2>SR-FEC<br>") +
         std::string(header_sid) +
         "-VPID</td><td><font color=\"darkgreen\">ONID-TID</font><br>APID"
         "</td><td>Source</td></tr>\n" +
         std::string(rows) + "</table></body></html>\n";
}

// A transponder of a provider row and three channel rows: the logo cell
// spans the channels, and the last two rows are seven cells each.
constexpr char kTransponder[] =
    "<tr><td rowspan=4>&nbsp;</td><td rowspan=4>10719&nbsp;V</td>"
    "<td>logo</td><td><b><i><a href=\"/packages/One.html\">Provider One</a>"
    "</i></b></td><td><br></td><td>DVB-S2</td>"
    "<td colspan=2>27500-3/4<br>8PSK<br></td>"
    "<td><font color=\"darkgreen\">318-11000</font><br>7.9</td>"
    "<td>Source<br>200128</td></tr>\n"
    "<tr><td rowspan=3>.</td>"
    "<td><font face=\"Arial\"><font size=2><b><a href=\"/tvchannels/pl/"
    "One.html\">Channel One</a></b></td><td><br></td><td>MPEG-4/HD</td>"
    "<td><font color=\"darkgreen\">&nbsp;4409</font></td><td>&nbsp;168</td>"
    "<td>&nbsp;112&nbsp;Pol</td><td></td></tr>\n"
    "<tr><td><b><a href=\"/tvchannels/sn/RTS-1.html\">RTS 1</a></b> </font>"
    "<font size=1>(Senegal)<br>Dakar</td><td></td><td>MPEG-4</td>"
    "<td><font color=\"darkgreen\">&nbsp;&nbsp;17023</font></td><td>291</td>"
    "<td>547</td><td></td></tr>\n"
    "<tr><td><b><a href=\"/radiochannels/at/x.html\">RTL Plus \xD6sterreich "
    "\x96 Radio</a></b></td><td></td><td>MPEG-2</td>"
    "<td><font color=\"DarkGreen\">1</font></td><td></td><td>77</td>"
    "<td></td></tr>\n";

// A transponder of one channel, whose SID stands in the symbol-rate cell.
constexpr char kOneChannelTransponder[] =
    "<tr><td>&nbsp;</td><td>11214&nbsp;H</td><td>logo</td>"
    "<td><b><a href=\"/tvchannels/de/RTL-UHD.html\">RTL UHD</a></b></td>"
    "<td></td><td>DVB-S2<br>HEVC</td>"
    "<td colspan=2>22000-2/3<br>8PSK<br><font color=\"darkgreen\">13410"
    "</font> - 4110</td><td><font color=\"darkgreen\">1-1001</font><br>"
    "4111&nbsp;Ger</td><td>Source</td></tr>\n";

TEST(LyngSatPage, ReadsChannelsByTheirColumnsInTheTablesLayout) {
  const ChannelPage page = read_channel_page_text(
      lyngsat_page(std::string(kTransponder) + kOneChannelTransponder),
      PageLayout::kAuto);
  EXPECT_EQ(page.layout, PageLayout::kLyngSat);
  EXPECT_EQ(page.sids, 4u);
  // The page is Windows-1252 as it declares ISO-8859-1: 0xD6 is "Ö" and
  // 0x96 an en dash.
  EXPECT_EQ(page.sid_map, (SidMap{{"4409", "Channel One"},
                                  {"17023", "RTS 1 (Senegal)"},
                                  {"1", "RTL Plus Österreich – Radio"},
                                  {"13410", "RTL UHD"}}));
}

TEST(LyngSatPage, ReadsOnlyTablesWithTheHeadersSidFont) {
  const struct {
    const char* what;
    std::string page;
  } cases[] = {
      // "SID" in the header, but not in the SID font: a plain table.
      {"plain header", lyngsat_page(kTransponder, "<b>SID</b>")},
      {"no header", lyngsat_page(kTransponder, "")},
      // The SID font, but the table is not one of the 720-wide ones.
      {"other width",
       [] {
         std::string page = lyngsat_page(kTransponder);
         page.replace(page.find("width=720"), 9, "width=721");
         return page;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THAT(read_channel_page_text(c.page, PageLayout::kLyngSat).sid_map,
                testing::IsEmpty());
  }
}

TEST(LyngSatPage, TheHeaderIsTheFirstRowOrTheOneAfterTheTitle) {
  const std::string title = "<td class=\"td-copyright\" colspan=10>";
  const std::string page = lyngsat_page(kTransponder);
  // Without the title row, the header comes first; with a second row
  // before it, it comes too late for a channel table.
  std::string header_first = page;
  const size_t title_row = header_first.find("<tr>" + title);
  header_first.erase(title_row,
                     header_first.find("<tr>", title_row + 1) - title_row);
  std::string header_third = page;
  header_third.insert(header_third.find("<tr>" + title),
                      "<tr><td colspan=10>Astra 1KR</td></tr>\n");
  const struct {
    const char* what;
    const std::string& page;
    size_t sids;
  } cases[] = {
      {"after the title", page, 3},
      {"first", header_first, 3},
      {"third", header_third, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(read_channel_page_text(c.page, PageLayout::kLyngSat).sids,
              c.sids);
  }
}

TEST(LyngSatPage, LaterRowOfASidReplacesTheEarlierOne) {
  const ChannelPage page = read_channel_page_text(
      lyngsat_page(std::string(kOneChannelTransponder) +
                   "<tr><td></td><td></td><td></td><td>RTL UHD Test</td>"
                   "<td></td><td></td><td><font color=\"darkgreen\">13410"
                   "</font></td><td></td><td></td><td></td></tr>\n"),
      PageLayout::kLyngSat);
  EXPECT_EQ(page.sid_map, (SidMap{{"13410", "RTL UHD Test"}}));
}

TEST(LyngSatPage, EveryRowKeepsItsCaSystemsAndTransponder) {
  const ChannelPage reading = read_channel_page_text(
      lyngsat_page(
          std::string(kTransponder) +
          "<tr><td>&nbsp;</td><td>10727&nbsp;H</td><td>logo</td>"
          "<td><b><a>4KUniverse</a></b></td><td><br></td>"
          "<td><font size=1>HEVC/UHD 4K<br>Viaccess<br>Conax</font></td>"
          "<td><font color=\"darkgreen\">&nbsp;4601</font></td><td>257</td>"
          "<td>258</td><td></td></tr>\n"
          "<tr><td>&nbsp;</td><td>10758&nbsp;V</td><td>logo</td>"
          "<td><b><a>Unire TV</a></b></td><td><br></td>"
          "<td><font size=1>PowerVu</font></td>"
          "<td><font color=\"darkgreen\">&nbsp;4601</font></td><td>110</td>"
          "<td>100</td><td></td></tr>\n"
          "<tr><td>&nbsp;</td><td>10775&nbsp;H</td><td>logo</td>"
          "<td><b><a>TVP Info</a></b></td><td><img src=\"/f.gif\" "
          "title=\"LyngSat Free TV\"></td><td>MPEG-4/HD</td>"
          "<td><font color=\"darkgreen\">&nbsp;4601</font></td><td>168</td>"
          "<td>112</td><td></td></tr>\n"),
      PageLayout::kLyngSat);
  const std::vector<ChannelRow>& rows = reading.rows.at(4601);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(
      rows[0],
      (ChannelRow{"4KUniverse", {"Viaccess", "Conax"}, false, {}, "10727 H"}));
  // A system cell without the video system: its one line is the CA system.
  EXPECT_EQ(rows[1],
            (ChannelRow{"Unire TV", {"PowerVu"}, false, {}, "10758 V"}));
  EXPECT_EQ(rows[2], (ChannelRow{"TVP Info", {}, true, {}, "10775 H"}));
  // The rows under a transponder's first row keep its frequency.
  EXPECT_EQ(reading.rows.at(17023).front().transponder, "10719 V");
}

}  // namespace
}  // namespace core
