// SPDX-License-Identifier: MIT

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "processing.h"
#include "test_util.h"

namespace core {
namespace {

// A 720-wide table of "count" SIDs from 100 on, named "T<sid>".
std::string table720(int count) {
  // is_channel_table takes a table whose width is exactly "720" and whose border attribute is
  // missing or empty, so the bare border here qualifies. The two one-cell rows in front add
  // nothing to the map, as the single entry expected from table720(1) below shows.
  std::string table =
      "<table width=\"720\" border><tr><td>h</td></tr><tr><td>h</td></tr>";
  for (int i = 0; i < count; ++i) {
    const std::string sid = std::to_string(100 + i);
    // The SID is the first cell and the name the fourth, so table720(2) stands for {"100", "T100"}
    // and {"101", "T101"}.
    table +=
        "<tr><td>" + sid + "</td><td></td><td></td><td>T" + sid + "</td></tr>";
  }
  return table + "</table>";
}

// A KingOfSat channel list of "count" SIDs from 100 on, named "K<sid>".
std::string kingofsat_table(int count) {
  // Without a width attribute this table is none to is_channel_table, so the two kinds can share a
  // page without the 720-wide reading taking these rows.
  std::string table = "<table class=\"fl\">";
  for (int i = 0; i < count; ++i) {
    const std::string sid = std::to_string(100 + i);
    // Both helpers number their SIDs from 100, so on a joint page the same SID has two names; the
    // K or T in front tells which reading supplied one.
    table += "<tr><td class=\"ch\">K" + sid + "</td><td class=\"s\">" + sid +
             "</td></tr>";
  }
  return table + "</table>";
}

// Each page holds both tables and only their sizes differ: 3 against 2 and the ties 2:2 and 0:0 go
// to the 720-wide tables, 2 against 3 to KingOfSat. The 0:0 case pins the result for a page
// without channels.
TEST(PageLayout, AutoKeepsTheReadingWithMostSidsAndTheTablesOnATie) {
  const struct {
    int table_sids, site_sids;
    PageLayout layout;
  } cases[] = {
      {3, 2, PageLayout::kTable720},
      {2, 2, PageLayout::kTable720},
      {0, 0, PageLayout::kTable720},
      {2, 3, PageLayout::kKingOfSat},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.table_sids << " " << c.site_sids);
    const std::string page =
        table720(c.table_sids) + kingofsat_table(c.site_sids);
    const ChannelPage reading = read_channel_page_text(page, PageLayout::kAuto);
    EXPECT_EQ(reading.layout, c.layout);
    // The automatic choice must give the whole result of the forced layout, so a difference in the
    // map, count or notes fails here even when the layout is right.
    EXPECT_EQ(reading, read_channel_page_text(page, c.layout));
    if (c.layout == PageLayout::kTable720) {
      EXPECT_EQ(reading.sid_map, parse_html_text(page));
    }
  }
}

// By rows the 720-wide table would win. sid_key passes "075", "65536" and "-0x1" on as written,
// since none holds a letter from A to F, and gives nothing for "Name", where N is no hexadecimal
// digit.
TEST(PageLayout, CountsOnlyKeysALogSidCanMatch) {
  // Keys with leading zeros, past 65535, negative or not numbers at all are
  // never looked up, so three such rows lose to one KingOfSat channel.
  const std::string page =
      "<table width=\"720\" border><tr><td>h</td></tr><tr><td>h</td></tr>"
      "<tr><td>075</td><td></td><td></td><td>a</td></tr>"
      "<tr><td>65536</td><td></td><td></td><td>b</td></tr>"
      "<tr><td>-0x1</td><td></td><td></td><td>c</td></tr>"
      "<tr><td>Name</td><td></td><td></td><td>d</td></tr>"
      "<tr><td>0</td><td></td><td></td><td>e</td></tr></table>" +
      kingofsat_table(2);
  const ChannelPage reading = read_channel_page_text(page, PageLayout::kAuto);
  EXPECT_EQ(reading.layout, PageLayout::kKingOfSat);
  EXPECT_EQ(reading.sids, 2u);
  // Of the five rows only "0" counts, which makes the comparison above 1 against 2.
  EXPECT_EQ(read_channel_page_text(page, PageLayout::kTable720).sids, 1u);
}

// The page suits two layouts, and KingOfSat would win it 2 to 1, so the forced 720-wide reading
// also shows that forcing overrides the count.
TEST(PageLayout, ForcedLayoutReadsThePageItsWayOnly) {
  const std::string page = table720(1) + kingofsat_table(2);
  EXPECT_EQ(read_channel_page_text(page, PageLayout::kTable720).sid_map,
            (SidMap{{"100", "T100"}}));
  EXPECT_EQ(read_channel_page_text(page, PageLayout::kKingOfSat).sid_map,
            (SidMap{{"100", "K100"}, {"101", "K101"}}));
  for (PageLayout layout :
       {PageLayout::kLyngSat, PageLayout::kFlySat, PageLayout::kSatBeams}) {
    // A forced layout that finds no table of its own does not fall back to another: it still
    // reports the layout asked for, with a count of 0 and everything else empty.
    EXPECT_EQ(read_channel_page_text(page, layout),
              (ChannelPage{{}, layout, 0, {}, {}}));
  }
}

TEST(PageLayout, NamesAndTitles) {
  const struct {
    const char* name;
    PageLayout layout;
    const char* title;
  } cases[] = {
      {"auto", PageLayout::kAuto, ""},
      {"table720", PageLayout::kTable720, "720-wide tables"},
      {"lyngsat", PageLayout::kLyngSat, "LyngSat"},
      {"kingofsat", PageLayout::kKingOfSat, "KingOfSat"},
      {"flysat", PageLayout::kFlySat, "FlySat"},
      {"satbeams", PageLayout::kSatBeams, "SatBeams"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Name to layout and back must agree for each row, so a new layout needs its entry in both
    // directions as well as a title.
    EXPECT_EQ(page_layout_named(c.name), c.layout);
    EXPECT_EQ(page_layout_name(c.layout), c.name);
    EXPECT_EQ(page_layout_title(c.layout), c.title);
  }
  // Names match exactly, case included: "KingOfSat" is a title, not a name. An unknown or empty
  // name gives nothing rather than kAuto.
  EXPECT_EQ(page_layout_named("KingOfSat"), std::nullopt);
  EXPECT_EQ(page_layout_named(""), std::nullopt);
}

// "text" (ASCII and BMP letters) in UTF-16LE after its byte-order mark.
std::string utf16le(const std::u16string& text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    // The low byte goes first, as the mark FF FE announces: U+0395 becomes 95 03.
    bytes += static_cast<char>(c);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

// Each page has one KingOfSat row with SID 7, so only the decoding of its name varies. Notes stay
// empty where the declared character set is followed, and say what was done where it is missing or
// does not fit the bytes. In "\xC3\xB6 \xD6" the first two bytes alone would be a valid UTF-8
// letter, but the lone D6 makes the whole page Windows-1252.
TEST(PageLayout, SiteReadingsDecodeThePageAsABrowserDoesAndSaySo) {
  const std::string head =
      "<meta http-equiv=\"Content-Type\" content=\"text/html; "
      "charset=iso-8859-1\">";
  const std::string row =
      "<table class=\"fl\"><tr><td class=\"ch\">%</td><td class=\"s\">7"
      "</td></tr></table>";
  const auto page = [&](std::string_view name, std::string start) {
    std::string text = start + row;
    // The first "%" is the place of the name, so "start" must not contain one.
    text.replace(text.find('%'), 1, name);
    return text;
  };
  const struct {
    std::string page;
    std::string name;
    std::vector<std::string> notes;
  } cases[] = {
      {page("\xD6sterreich", head), "Österreich", {}},  // Windows-1252 bytes
      {page("Österreich", head),                        // valid UTF-8 stays so
       "Österreich",
       {"read as UTF-8, which it is, not as the iso-8859-1 it declares"}},
      {page("\xC3\xB6 \xD6", head), "Ã¶ Ö", {}},  // not UTF-8 as a whole
      {page("\xF0\xC5\xD2\xD7\xD9\xCA", "<meta charset=koi8-r>"), "Первый", {}},
      {page("\xC5\xEB\xEB\xDC\xE4\xE1", "<meta charset=\"iso-8859-7\">"),
       "Ελλάδα",
       {}},
      {page("\xD6sterreich", "<title>Astra</title>"),
       "Österreich",
       {"declares no character set and is not UTF-8; read as windows-1252"}},
      {page("\xD6sterreich", "<meta charset=utf-8>"),
       "Österreich",
       {"is not UTF-8 as it declares; read as windows-1252"}},
      {utf16le(u"<meta charset=utf-16><table class=\"fl\"><tr><td "
               u"class=\"ch\">Ελλάδα</td><td class=\"s\">7</td></tr></table>"),
       "Ελλάδα",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ChannelPage reading =
        read_channel_page_text(c.page, PageLayout::kAuto);
    EXPECT_EQ(reading.sid_map, (SidMap{{"7", c.name}}));
    EXPECT_EQ(reading.notes, c.notes);
  }
  // A page no reading finds a channel in keeps the note on its characters.
  EXPECT_EQ(read_channel_page_text("<p>\xD6</p>", PageLayout::kAuto).notes,
            std::vector<std::string>{"declares no character set and is not "
                                     "UTF-8; read as windows-1252"});
  // The 720-wide tables read UTF-8 with invalid bytes dropped, as ever, and
  // say so.
  const std::string table =
      head +
      "<table width=720 border><tr><td></td></tr><tr><td></td></tr>"
      "<tr><td>7</td><td></td><td></td><td>\xD6sterreich</td></tr>"
      "</table>";
  // D6 is not followed by a continuation byte, so that one byte is dropped and "sterreich"
  // remains, although the page declares iso-8859-1. Choosing the layout automatically must not
  // change this.
  for (const PageLayout layout : {PageLayout::kAuto, PageLayout::kTable720}) {
    const ChannelPage reading = read_channel_page_text(table, layout);
    EXPECT_EQ(reading.sid_map, (SidMap{{"7", "sterreich"}}));
    EXPECT_EQ(reading.notes,
              std::vector<std::string>{"its 720-wide tables are read as UTF-8: "
                                       "1 byte that is not UTF-8 left out"});
  }
}

TEST(PageLayout, FailsLikeTheOtherReadersForAPathThatIsNoFile) {
  const ScopedTempDir dir;
  // A directory exists but cannot be read as a page; the failure's message is the bare path.
  EXPECT_EQ(failure_message(
                [&] { read_channel_page(dir.path(), PageLayout::kAuto); }),
            dir.path());
  const std::string path = dir.write("page.htm", kingofsat_table(1));
  // Reading from a file must add nothing to the result: it equals the reading of the same text
  // passed directly.
  EXPECT_EQ(read_channel_page(path, PageLayout::kAuto),
            read_channel_page_text(kingofsat_table(1), PageLayout::kAuto));
}

}  // namespace
}  // namespace core
