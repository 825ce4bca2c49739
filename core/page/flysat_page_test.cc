// SPDX-License-Identifier: MIT

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "processing.h"
#include "test_util.h"

namespace core {
namespace {

// Puts together small pages in FlySat's table form and checks which channels are read from them.
// The helpers build ten-cell transponder rows and five-cell channel rows, and flysat_page sets
// them below a shared header row. Keeping that row in a constant lets tests cut it out, add rows
// before it or rewrite part of it by searching for its text. Pages go through
// read_channel_page_text, with the layout forced except in the first test, which leaves the choice
// to kAuto.
constexpr char kHeader[] =
    "<tr bgcolor=\"#cee7ff\"><td><b>Txp No<br>Source<br>Date</b></td>"
    "<td><b>Freq Pol<br>Mode</b></td><td><b>SR-FEC</b></td>"
    "<td><b>Provider Name<br>Channel Name</b></td><td><b>web<br>FTA<br>Live"
    "</b></td><td><b>V.PID</b></td><td><b>A.PID<br>Language</b></td>"
    "<td><b>SID<br>Encryption<br>ONID-TID</b></td><td><b>FootPrints</b></td>"
    "<td><b>Comments</b></td></tr>\n";

// A transponder row whose fourth cell is "provider" and eighth "sid_cell".
// Its row span counts one row fewer than follow it, as on FlySat's pages.
std::string transponder_row(std::string_view provider,
                            std::string_view sid_cell) {
  // The reader asks for ten cells and a frequency as the second cell's first line, here "10719 V";
  // it takes the name from the fourth and the SIDs from the eighth.
  return "<tr bgcolor=\"#79bcff\"><td rowspan=\"2\">110<br>Eduard</td>"
         "<td rowspan=\"2\"><b>10719 V</b><br>DVB-S2/8PSK</td>"
         "<td rowspan=\"2\">27500 3/4</td><td>" +
         std::string(provider) + "</td><td>w</td><td>168</td><td>112</td><td>" +
         std::string(sid_cell) +
         "</td><td rowspan=\"2\">HB-13C</td><td rowspan=\"2\">left</td>"
         "</tr>\n";
}

std::string channel_row(std::string_view name, std::string_view sid_cell) {
  return "<tr bgcolor=\"#ccffff\"><td><font face=\"Arial\" size=\"2\" "
         "color=\"#000099\"><b>" +
         std::string(name) +
         "</b></td><td>w&nbsp;F</td><td>168</td><td>112 Pol</td><td "
         "align=\"center\"><font face=\"Verdana\" color=\"#0000ff\" size=1>" +
         std::string(sid_cell) + "</font></td></tr>\n";
}

std::string flysat_page(std::string_view rows) {
  return "<html><head><meta charset=\"utf-8\"></head><body>"
         "<table width=\"950\" border=\"1\" bordercolor=\"#3366cc\">\n"
         "<TR><td colSpan=10><b> © www.flysat.com/test.php</b></td></TR>\n" +
         std::string(kHeader) + std::string(rows) + "</table></body></html>";
}

TEST(FlySatPage, TellsTransponderAndChannelRowsApartByTheirCells) {
  // The first transponder's SID cell starts with "Conax", so its provider is not stored as a
  // channel; the second's starts with 1, so E-Télé is. Two SIDs beside a one-line name share it,
  // while three beside three lines pair up in order.
  const std::string page = flysat_page(
      transponder_row("<b><a href=\"p.php\">Platforma Canal+</b><br>TVP HD "
                      "- TVP 3</a>",
                      "Conax<br>Nagravision3<br><font color=\"#008000\">"
                      "318-11000</font>") +
      channel_row("TVP Info HD", "4409<br>MPEG-4/HD") +
      channel_row("-R- Polskie Radio 1", "4410") +
      channel_row("Comedy Central HD", "12<br>32<br>MPEG-4/HD<br>Conax") +
      // Several channels of a row, one per line, with their SIDs in order.
      channel_row("Italia 1<br>E TV<br>Media Text", "1605<br>1606<br>1607") +
      channel_row("No SID", "&nbsp;") + channel_row("", "4411") +
      // A transponder's own row may give a channel.
      transponder_row("<b>E-Télé</b>", "1<br>MPEG-2") +
      channel_row("TVM Malagasy", "2"));
  const ChannelPage reading = read_channel_page_text(page, PageLayout::kAuto);
  EXPECT_EQ(reading.layout, PageLayout::kFlySat);
  // The whole map is compared, which also shows that the row without a SID and the row without a
  // name (4411) add nothing.
  EXPECT_EQ(reading.sid_map, (SidMap{{"4409", "TVP Info HD"},
                                     {"4410", "-R- Polskie Radio 1"},
                                     {"12", "Comedy Central HD"},
                                     {"32", "Comedy Central HD"},
                                     {"1605", "Italia 1"},
                                     {"1606", "E TV"},
                                     {"1607", "Media Text"},
                                     {"1", "E-Télé"},
                                     {"2", "TVM Malagasy"}}));
}

TEST(FlySatPage, ReadsNothingBeforeOrWithoutItsHeader) {
  const std::string rows = channel_row("TVP Info HD", "4409");
  std::string without_header = flysat_page(rows);
  // string_view stops at the terminating zero, which sizeof(kHeader) would count as one more
  // character to erase.
  without_header.erase(without_header.find(kHeader),
                       std::string_view(kHeader).size());
  EXPECT_THAT(
      read_channel_page_text(without_header, PageLayout::kFlySat).sid_map,
      testing::IsEmpty());
  std::string header_last = flysat_page("");
  header_last.insert(header_last.find(kHeader), rows);
  EXPECT_THAT(read_channel_page_text(header_last, PageLayout::kFlySat).sid_map,
              testing::IsEmpty());
}

TEST(FlySatPage, EveryRowKeepsItsCaSystemsAndTransponder) {
  const ChannelPage reading = read_channel_page_text(
      flysat_page(
          transponder_row("TVP", "4409<br>MPEG-4/HD<br>FTA<br>318-11000") +
          channel_row("4K Universe",
                      "4601<br>HEVC/4K<br>Viaccess<br>"
                      "Conax")),
      PageLayout::kFlySat);
  // MPEG-4/HD, the line after the SID, is skipped as the video system; FTA sets the flag instead
  // of joining the CA systems; 318-11000 is left out because it starts with a digit.
  EXPECT_EQ(reading.rows.at(4409).front(),
            (ChannelRow{"TVP", {}, true, {}, "10719 V"}));
  // A channel row gives no frequency of its own; 10719 V is carried over from the transponder row
  // above it.
  EXPECT_EQ(
      reading.rows.at(4601).front(),
      (ChannelRow{"4K Universe", {"Viaccess", "Conax"}, false, {}, "10719 V"}));
}

TEST(FlySatPage, ANameCellOfOtherLinesThanSidsAndNumbersAfterTheSids) {
  // Three name lines beside two SIDs cannot be paired, so the first line names both 1605 and 1606.
  // 4602 comes after HEVC/4K has ended the run of SIDs, so it is not stored.
  const ChannelPage reading = read_channel_page_text(
      flysat_page(
          transponder_row("TVP", "4409") +
          // One line more than SIDs: the first line names both.
          channel_row("Italia 1<br>E TV<br>Media Text", "1605<br>1606") +
          // A number after the encryption line is no SID of the channel.
          channel_row("4K Universe", "4601<br>HEVC/4K<br>Conax<br>4602") +
          channel_row("Pink", "4701<br>MPEG-4<br>Conax<br>318-11000")),
      PageLayout::kFlySat);
  EXPECT_EQ(reading.sid_map, (SidMap{{"4409", "TVP"},
                                     {"1605", "Italia 1"},
                                     {"1606", "Italia 1"},
                                     {"4601", "4K Universe"},
                                     {"4701", "Pink"}}));
  // 4602 starts with a digit, which keeps it out of the CA systems as well.
  EXPECT_EQ(reading.rows.at(4601).front().ca_systems,
            std::vector<std::string>{"Conax"});
}

TEST(FlySatPage, ReadsTheOlderHeadersWords) {
  // 2019: "Channel Name" alone, and "SID Code".
  std::string page = flysat_page(transponder_row("TVP", "4409") +
                                 channel_row("4K Universe", "4601"));
  const size_t from = page.find("<td><b>Provider Name");
  // Five cells replace five, from the channel name to the SID, so the header keeps the ten cells
  // the FlySat reader asks for.
  page.replace(from, page.find("<td><b>FootPrints") - from,
               "<td><b>Channel Name</b></td><td><b>web</b></td><td><b>V.PID"
               "</b></td><td><b>A.PID</b></td><td><b>SID Code</b></td>");
  const SidMap expected{{"4409", "TVP"}, {"4601", "4K Universe"}};
  EXPECT_EQ(read_channel_page_text(page, PageLayout::kFlySat).sid_map,
            expected);
  // Here cells are placed by their spans. The transponder's row span of 2 covers the one channel
  // row below it, so that row's five cells fall in columns 3 to 7, counted from 0, with name and
  // SID under their headers.
  EXPECT_EQ(read_channel_page_text(page, PageLayout::kHeaders).sid_map,
            expected);
}

}  // namespace
}  // namespace core
