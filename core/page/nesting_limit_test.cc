// SPDX-License-Identifier: MIT

#include "page/nesting_limit.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "page/html_document.h"
#include "processing.h"

namespace core {
namespace {

// How deeply the parser's tree of "html" nests its elements.
size_t tree_depth(std::string_view html) {
  const HtmlDocument document(html);
  size_t depth = 0, deepest = 0;
  walk_tree(
      document.root(),
      [&](const GumboNode* node) {
        if (node->type != GUMBO_NODE_ELEMENT) return false;
        deepest = std::max(deepest, ++depth);
        return true;
      },
      [&](const GumboNode*) { --depth; });
  return deepest;
}

std::string repeated(std::string_view piece, size_t times) {
  std::string text;
  for (size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// The text a page's tree holds, in order.
std::string tree_text(std::string_view html) {
  const HtmlDocument document(html);
  std::string text;
  walk_tree(
      document.root(),
      [&](const GumboNode* node) {
        if (node->type == GUMBO_NODE_TEXT) text += node->v.text.text;
        return node->type == GUMBO_NODE_ELEMENT ||
               node->type == GUMBO_NODE_DOCUMENT;
      },
      [](const GumboNode*) {});
  return text;
}

TEST(NestingLimit, EveryShapeOfDeepNestingStopsAtTheLimit) {
  const struct {
    const char* open;
    const char* close;  // "" for none
  } cases[] = {
      {"<div>x", "</div>"},
      {"<div>x", ""},
      {"<ul><li>x", ""},
      {"<blockquote>x", ""},
      {"<font size=1>x", "</font>"},
      {"<b>x", ""},
      {"<span title='a > b'>x", ""},
      {"<x-item>x", "</x-item>"},
      {"<div/>x", ""},  // not void: a div all the same
      {"<table><tr><td>x", ""},
      {"<li><blockquote>x", ""},
      {"<p><div>x", ""},
      {"<dl><dd><div>x", ""},
      {"<svg><g>x", ""},
      {"<svg><g d=x/>x", ""},  // "/" in an unquoted value: not self-closed
      {"<td><e>x", ""},        // a cell outside a table is no element
  };
  constexpr size_t kLevels = 1000, kLimit = 50;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.open);
    const std::string page =
        repeated(c.open, kLevels) + repeated(c.close, kLevels) + "<p>end";
    const std::optional<NestingLimited> limited = limit_nesting(page, kLimit);
    ASSERT_TRUE(limited.has_value());
    EXPECT_GT(limited->elements_left_out, kLevels - kLimit);
    // The parser may add a few elements of its own (html, body, tbody).
    EXPECT_LE(tree_depth(limited->text), kLimit + 16 + 5);
    // Only tags go: every piece of text stays, in order.
    EXPECT_EQ(tree_text(limited->text), tree_text(page));
  }
}

TEST(NestingLimit, LeavesShallowPagesAloneHoweverManyTheirElements) {
  const struct {
    const char* what;
    std::string page;
  } cases[] = {
      {"rows and cells left open",
       "<table>" + repeated("<tr><td>1<td>a<td>b<td>c", 5000) + "</table>"},
      {"list items left open", "<ul>" + repeated("<li>x", 5000) + "</ul>"},
      {"paragraphs left open", repeated("<p>x", 5000)},
      {"definitions left open", "<dl>" + repeated("<dt>a<dd>b", 5000)},
      {"options left open", "<select>" + repeated("<option>o", 5000)},
      {"headings left open", repeated("<h2>x", 5000)},
      {"void elements", repeated("<br><img src=x><input><hr>", 5000)},
      {"self-closed in SVG", "<svg>" + repeated("<path d=\"x\"/>", 5000)},
      {"tags in text only", "<script>" + repeated("<div>", 5000) +
                                "</script><style>" + repeated("<b>", 5000) +
                                "</style><textarea>" + repeated("<i>", 5000) +
                                "</textarea>"},
      {"tags in comments and attributes",
       "<!--" + repeated("<div>", 5000) + "-->" +
           repeated("<a title=\"<div>\">a</a>", 5000)},
      {"the same element closed", repeated("<div><b>x</b></div>", 5000)},
      {"unclosed cells' formatting closed by the cell",
       "<table><tr>" + repeated("<td><font><b>x", 5000) + "</table>"},
      {"tables in cells, closed",
       repeated("<table><tr><td>x", 100) + repeated("</td></tr></table>", 100)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(limit_nesting(c.page).has_value());
  }
}

// Markup the tokenizer reads in its own way before a deep nest: the pass
// must read it so too, or the nest after it goes unseen.
TEST(NestingLimit, MarkupBeforeADeepNestIsReadAsTheTokenizerReadsIt) {
  const char* const starts[] = {
      "<!-->",            // a whole comment
      "<!--->",           // so is this
      "<!-- a --!>",      // ended as "-->" ends it
      "<p/=\">",          // "=" without a name before it starts a name
      "<p a='>'>",        // a quoted ">"
      "<<h>D<d>",         // a tag left out must not join "<" and "D"
      "<script>x</scr>",  // text only to the end: nothing past it counts
  };
  for (const char* start : starts) {
    SCOPED_TRACE(start);
    const std::string page =
        repeated("<div>", 60) + start + repeated("<div>x", 1000);
    const std::optional<NestingLimited> limited = limit_nesting(page, 50);
    if (std::string_view(start).starts_with("<script>")) {
      EXPECT_LE(tree_depth(limited ? limited->text : page), 50u + 5);
      continue;
    }
    ASSERT_TRUE(limited.has_value());
    EXPECT_LE(tree_depth(limited->text), 50u + 5);
  }
  // Nor may a character reference that a tag left out ended run on.
  const std::string amp = repeated("<div>", 60) + "a&am<b>p;b";
  EXPECT_EQ(tree_text(limit_nesting(amp, 50)->text), tree_text(amp));
}

TEST(NestingLimit, APageBelowADeepNestIsStillReadAndTheNoteSaysSo) {
  // A KingOfSat channel list after 100,000 unclosed <div>, which alone
  // took the parser some 20 s.
  const std::string page =
      repeated("<div>", 100000) +
      "<table class=\"fl\"><tr><td class=\"ch\">RTL HD</td><td class=\"s\">"
      "61200</td></tr></table>";
  const ChannelPage reading = read_channel_page_text(page, PageLayout::kAuto);
  EXPECT_EQ(reading.sid_map, (SidMap{{"61200", "RTL HD"}}));
  ASSERT_EQ(reading.notes.size(), 1u);
  EXPECT_EQ(reading.notes[0],
            "nests elements deeper than 400 levels, as no real page does: "
            "the 99600 opened deeper are read as part of the one at that "
            "depth");
}

}  // namespace
}  // namespace core
