// SPDX-License-Identifier: MIT

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/text.h"
#include "processing.h"
#include "test_util.h"

namespace core {
namespace {

// A row of four cells: SID, two unused ones, and the name.
std::string row(std::string_view sid, std::string_view name) {
  // The reader takes a row's first and fourth "td" as SID and name, so "v" and "a" are there only
  // to put the name in fourth place. Both arguments go in unescaped, which lets a case pass tags
  // and character references.
  return "<tr><td>" + std::string(sid) + "</td><td>v</td><td>a</td><td>" +
         std::string(name) + "</td></tr>\n";
}

// A content table: two header rows, then "rows".
std::string table(std::string_view rows,
                  std::string_view attributes = "width=\"720\" border") {
  // The reader skips the first two rows of each channel table, so these two take up that allowance
  // and the first of "rows" is already read as data.
  return "<table " + std::string(attributes) + ">\n" + row("SID", "Header") +
         row("SID", "Header") + std::string(rows) + "</table>\n";
}

std::string page(std::string_view body) {
  return "<html><body>" + std::string(body) + "</body></html>";
}

// A SID cell's text is trimmed, loses its spaces and then goes through sid_key. "1 C8" becomes
// "1C8", its C makes it hexadecimal, and 1 * 256 + 12 * 16 + 8 gives "456"; "075" has no hex
// letter and stays as it is.
TEST(ChannelMap, KeysDecimalTextAsWrittenAndHexAsItsNumber) {
  // 15 * 16^999 in decimal, 1205 digits, by repeated doubling.
  std::string big_power_of_16 = "15";
  // Four doublings multiply by 16, so 4 * 999 of them turn 15 into the value of "F" and 999 zeros:
  // 1000 significant digits, the most that sid_key accepts.
  for (int i = 0; i < 4 * 999; ++i) {
    int carry = 0;
    // The last digit is the lowest, so the carry runs from the back: "15" gives 10, keeps 0 and
    // carries 1, then 1 * 2 + 1 = 3 makes "30".
    for (auto digit = big_power_of_16.rbegin(); digit != big_power_of_16.rend();
         ++digit) {
      const int doubled = (*digit - '0') * 2 + carry;
      *digit = static_cast<char>('0' + doubled % 10);
      carry = doubled / 10;
    }
    // A doubled digit with its carry is at most 19, so what is left over can only be a 1: "60"
    // becomes "20" and then "120".
    if (carry) big_power_of_16.insert(0, 1, '1');
  }
  const struct {
    std::string cell;
    std::string key;  // "" when the row is skipped
  } cases[] = {
      {"175", "175"},
      {"00AF", "175"},
      {"0x00AF", "175"},
      {"+0XaF", "175"},
      {"-1f", "-31"},
      {"-0x0A", "-10"},
      {"1 C8", "456"},  // spaces are removed first
      {" &nbsp;175&nbsp;", "175"},
      {"075", "075"},      // no hex letter: leading zeros stay
      {"0x123", "0x123"},  // "x" is no hex letter
      {"—", "—"},
      {"1FFFFFFFFFFFFFFFFFFFFF", "38685626227668133590597631"},
      {"0x" + std::string(100000, '0') + "Af", "175"},
      {"-" + std::string(100000, '0') + "a", "-10"},
      {"-0x00A", "-10"},
      {"-0a", "-10"},
      {"-0x0", "-0x0"},  // no hex letter: as written
      {"-0x00F0", "-240"},
      {"F" + std::string(999, '0'), big_power_of_16},
      {"F" + std::string(1000, '0'), ""},  // too long to be a SID: skipped
      {"n/a", ""},                         // a hex letter, but no number
      {"0xG1A", ""},
      {"0x", "0x"},
      {"--A", ""},
      {"", ""},
      {"<b> </b>", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cell);
    const SidMap map = parse_html_text(page(table(row(c.cell, "Name"))));
    if (c.key.empty()) {
      EXPECT_THAT(map, testing::IsEmpty());
    } else {
      // Comparing the whole map also shows that the two header rows left no entry of their own.
      EXPECT_EQ(map, (SidMap{{std::string(c.key), "Name"}}));
    }
  }
}

// The width must equal "720" to the character, so a unit or a leading space rules a table out. An
// empty border value counts as no value, while "0" is a value like any other.
TEST(ChannelMap, ReadsOnlyTablesOfWidth720WithoutBorderValue) {
  const struct {
    std::string_view attributes;
    bool read;
  } cases[] = {
      {"width=\"720\"", true},
      {"width=720 border", true},
      {"WIDTH=\"720\" Border=\"\" cellspacing=0", true},
      {"width=\"720\" border=\"0\"", false},
      {"width=\"720\" border=\"1\"", false},
      {"width=\"720px\"", false},
      {"width=\" 720\"", false},
      {"width=\"980\"", false},
      {"border", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attributes);
    // A table that is not a channel table is never put on the reader's stack, so its row finds no
    // table to belong to and the map stays empty.
    EXPECT_EQ(parse_html_text(page(table(row("1", "A"), c.attributes))),
              (c.read ? SidMap{{"1", "A"}} : SidMap{}));
  }
}

TEST(ChannelMap, SkipsHeaderRowsShortRowsAndHeaderCells) {
  // Written without table(), so that the two skipped rows can hold data that would show up as keys
  // "1" and "2". Only "td" cells are counted: the row of three never reaches a fourth, the row of
  // "th" cells has none, and in the last row "v" is the first "td" and so becomes the key.
  const std::string html =
      page("<table width=720>" + row("1", "first rows are skipped") +
           row("2", "even with data") + row("3", "Three") +
           "<tr><td>4</td><td>only</td><td>three</td></tr>"
           "<tr><th>5</th><th>v</th><th>a</th><th>Header cells</th></tr>"
           "<tr><th>6</th><td>v</td><td>a</td><td>b</td><td>Fourth td</td></tr>"
           "</table>");
  EXPECT_EQ(parse_html_text(html),
            (SidMap{{"3", "Three"}, {"v", "Fourth td"}}));
}

TEST(ChannelMap, ReadsNestedTablesInDocumentOrderAndLaterRowsWin) {
  // The inner table's rows are also rows of the outer one, so it is read
  // twice; within each table the later row replaces the earlier.
  const std::string inner = table(row("7", "Inner") + row("8", ""));
  // The inner table sits in a fifth cell, after the four that count, so its text does not get into
  // the name "Z". It opens second and its rows rank above the outer table's for the same key; an
  // empty name wins like any other, so "8" loses "Named".
  const std::string html =
      page(table(row("7", "Outer") + row("8", "Named") +
                 "<tr><td>9</td><td>x</td><td>y</td><td>Z</td><td>" + inner +
                 "</td></tr>"));
  EXPECT_EQ(parse_html_text(html),
            (SidMap{{"7", "Inner"}, {"8", ""}, {"9", "Z"}}));
}

// Each text piece is trimmed by itself and the pieces are joined with nothing between them: "Sport
// " and "HD" give "SportHD". "КаналHD" gets its space back only from splitMixedName, because two
// scripts meet there. Pieces inside a script, style or template are deeper in hidden elements than
// the cell and are left out.
TEST(ChannelMap, CellTextJoinsTrimmedPiecesWithoutHiddenText) {
  const struct {
    std::string_view cell, name;
  } cases[] = {
      {"Канал <b>HD</b>", "Канал HD"},  // joined, then split by script
      {"Sport <b>HD</b>", "SportHD"},
      {"<font><b><a href=x>&nbsp;RTL&nbsp;HD </a></b></font>", "RTL\u00A0HD"},
      {"A  B", "A  B"},  // white space inside a piece stays
      {"Sky Sports\n    Main Event", "Sky Sports Main Event"},
      {"Sky\r\n  Sports\rNews", "Sky Sports News"},
      {"Te<!-- comment -->st<script>var x='</td>';</script>"
       "<style>b{}</style><template><b>t</b></template>",
       "Test"},
      {"Bad\xFF\xFE bytes", "Bad bytes"},
      {"&amp;&lt;b&gt;", "&<b>"},
      {"<br>&nbsp;", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cell);
    EXPECT_EQ(parse_html_text(page(table(row("1", c.cell)))),
              (SidMap{{"1", std::string(c.name)}}));
  }
}

// The report line of SID 175 served once, with "html" as the page.
std::string report_of_175(const std::string& html) {
  // The log writes the SID in hexadecimal: 00AF is 10 * 16 + 15 = 175, the decimal key under which
  // the page's row is stored.
  const Entries entries = parse_log_text("(1@0/0/00AF/ by r (\n", false);
  const Report report =
      build_results(entries, parse_html_text(html), false, false, false, false);
  // With any other number of lines the result is a text that no case expects, so the comparison
  // fails instead of indexing an empty list.
  return report.lines.size() == 1 ? report.lines[0] : "(no single line)";
}

// A line that ends after "00AF" means that no name was found. 0x80000031 is 2^31 + 0x31, so if it
// wrapped around it would read as the digit "1"; the first two cases would then spell 175, and the
// width case 720, and "Name" would appear in the line.
TEST(ChannelMap, DecodesCharactersAsHtmlDoes) {
  const struct {
    std::string_view sid_cell, name_cell, attributes, line;
  } cases[] = {
      // A numeric reference above U+10FFFF is U+FFFD however large it is.
      {"&#x80000031;&#x80000037;&#x80000035;", "Name", "", "175 00AF"},
      {"&#2147483697;&#2147483703;&#2147483701;", "Name", "", "175 00AF"},
      {"175", "A&#x80000000;B", "", "175 00AF A\uFFFDB"},
      {"175", "A&#xFFFFFFFE;B", "", "175 00AF A\uFFFDB"},
      {"175", "A&#x110000;B", "", "175 00AF A\uFFFDB"},
      {"175", "A&#x7FFFFFFF;B", "", "175 00AF A\uFFFDB"},
      {"175", "A&#2147483713x", "", "175 00AF A\uFFFDx"},  // no ";"
      {"175", "&#x10FFFF;", "", "175 00AF \U0010FFFF"},
      {"175", "Name", "width=\"&#x80000037;&#x80000032;&#x80000030;\"",
       "175 00AF"},
      {"175", "Name", "width=\"&#x37;20\"", "175 00AF Name"},
      // The rest of HTML's table: Windows-1252 for 0x80-0x9F, U+FFFD for 0
      // and surrogates, the others as they are.
      {"175", "&#x80;&#x9F;&#x81;", "", "175 00AF €Ÿ\u0081"},
      {"175", "A&#0;&#xD800;B", "", "175 00AF A\uFFFD\uFFFDB"},
      {"175", "&#x1;&#xFDD0;", "", "175 00AF \u0001\uFDD0"},
      // Raw controls and noncharacters are kept; VT and NEL are white space.
      {"175\v", "Name", "", "175 00AF Name"},
      {"175\u0085", "Name", "", "175 00AF Name"},
      {"175", "A\u0001\u007F\u009FB", "", "175 00AF A\u0001\u007F\u009FB"},
      {"175", "A\uFDD0\uFFFE\U0001FFFF\U0010FFFFB", "",
       "175 00AF A\uFDD0\uFFFE\U0001FFFF\U0010FFFFB"},
      // The private-use characters that carry them through the parser.
      {"175", "\U0010FFFD\U000F000B\U000F0000", "",
       "175 00AF \U0010FFFD\U000F000B\U000F0000"},
      // U+180E is no white space.
      {"175\u180E", "Name", "", "175 00AF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.sid_cell) + " | " + std::string(c.name_cell));
    // Most cases leave the attributes empty and get a plain channel table; those that set them
    // check that references in an attribute value are decoded by the same rules.
    const std::string attributes =
        c.attributes.empty() ? "width=\"720\"" : std::string(c.attributes);
    EXPECT_EQ(
        report_of_175(page(table(row(c.sid_cell, c.name_cell), attributes))),
        c.line);
  }
}

TEST(ChannelMap, NoNumericReferenceGivesInvalidUtf8) {
  // The values stand on both sides of the limits: 10FFFF is the last code point, 110000 the first
  // number past it, 7FFFFFFF and 80000000 meet at 2^31, and the longest ones no longer fit in 64
  // bits. The decimal list repeats these numbers, except for its last.
  const std::string_view hex_values[] = {"10FFFF",
                                         "110000",
                                         "7FFFFFFF",
                                         "80000000",
                                         "80000031",
                                         "FFFFFFFF",
                                         "FFFFFFFE",
                                         "10000000000000000",
                                         "10000000000000031",
                                         "1000000000000000000000000000000000"};
  const std::string_view decimal_values[] = {
      "1114111",
      "1114112",
      "2147483647",
      "2147483648",
      "2147483697",
      "4294967295",
      "4294967294",
      "18446744073709551616",
      "18446744073709551665",
      "1000000000000000000000000000000000000000"};
  std::vector<std::string> references;
  // HTML also decodes a numeric reference without its ";", so each value is tried with it, with
  // nothing and with a space after it.
  for (const std::string_view end : {";", "", " "}) {
    for (const std::string_view value : hex_values) {
      for (const std::string_view x : {"x", "X"}) {
        references.push_back("&#" + std::string(x) + std::string(value) +
                             std::string(end));
      }
    }
    for (const std::string_view value : decimal_values) {
      references.push_back("&#" + std::string(value) + std::string(end));
    }
  }
  const LogScan scan = scan_log_text(
      "(0500@032830/0000/00AF/0) by r (\n(0500@0/0/00B0/0) by r (\n", false,
      true);
  for (const std::string& reference : references) {
    SCOPED_TRACE(reference);
    // The reference is tried in an attribute, in SID cells and in names. The last table has a
    // plain width and comes second, so its row decides the name of "175" whatever becomes of the
    // first table.
    const std::string html = page(table(row("175", "A" + reference + "B") +
                                            row("176" + reference, reference) +
                                            row(reference, reference),
                                        "width=\"72" + reference + "\"") +
                                  table(row("175", reference)));
    const SidMap map = parse_html_text(html);
    // An assertion rather than an expectation, because at() below throws when the key is missing.
    ASSERT_THAT(map, testing::Contains(testing::Key("175")));
    // A prefix is enough, as the references differ in their endings and no other value in the
    // lists starts this way. A space after the reference is trimmed from the name, so one expected
    // text serves all three endings.
    const bool in_range = reference.starts_with("&#x10FFFF") ||
                          reference.starts_with("&#X10FFFF") ||
                          reference.starts_with("&#1114111");
    EXPECT_EQ(map.at("175"), in_range ? "\U0010FFFF" : "\uFFFD");
    for (const auto& [key, name] : map) {
      EXPECT_TRUE(is_valid_utf8(key) && is_valid_utf8(name)) << key;
    }
    const Report report =
        build_results(scan.entries, map, true, false, false, false);
    for (const std::string& line : report.lines) {
      EXPECT_TRUE(is_valid_utf8(line)) << line;
    }
    // Keys and names from the page can reach each output format, so each is checked for itself as
    // well as the map.
    EXPECT_TRUE(is_valid_utf8(format_json(scan.entries, map, false).text));
    EXPECT_TRUE(is_valid_utf8(
        format_srvid2(scan, map, "pelmora-report", "log", "page").text));
  }
}

// A space is added only where the two scripts touch: in "Первый канал HD" one already stands
// between them, and neither "é" nor an invalid byte belongs to either side.
TEST(ChannelMap, SplitsLatinFromCyrillic) {
  const struct {
    std::string_view in, out;
  } cases[] = {
      {"", ""},
      {"HDКанал", "HD Канал"},
      {"1+1Україна", "1+1 Україна"},
      {"ТВ3+1", "ТВ 3+1"},
      {"Первый канал HD", "Первый канал HD"},
      {"A-Б-C", "A- Б-C"},  // Б is taken by the first pair
      {"Ѐ?ӿ", "Ѐ ?ӿ"},      // ? is taken by the first pair
      {"?ӿ", "? ӿ"},        // both ends of the Cyrillic block
      {"éД", "éД"},         // é is not in the Latin set
      {"A\xFFД", "A\xFFД"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(splitMixedName(std::string(c.in)), c.out);
  }
}

TEST(ChannelMap, ReadsTheFile) {
  ScopedTempDir dir;
  // The name holds a space and Cyrillic letters, so the path has to reach the file system
  // unharmed; the other tests parse text from memory.
  const std::string path =
      dir.write("2 страница.htm", page(table(row("00AF", "Name"))));
  EXPECT_EQ(parse_html_mapping(path), (SidMap{{"175", "Name"}}));
}

}  // namespace
}  // namespace core
