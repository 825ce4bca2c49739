// SPDX-License-Identifier: MIT
// Fuzzes the page reader on in-memory pages and holds it against a slow
// reference that reads the rules as they are stated: every channel table in
// document order, all its rows at any depth but the first two, each row's
// first four cells at any depth, later rows replacing earlier ones. Then
// reads the page by each site's layout and as the layouts are chosen, with
// the decoding of a declared character set, and holds the nesting limit
// to its bound.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "page/html_document.h"
#include "page/nesting_limit.h"
#include "page/page_text.h"
#include "processing.h"

namespace {

bool is_element(const GumboNode* node, GumboTag tag) {
  return node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == tag;
}

std::vector<const GumboNode*> descendants(const GumboNode* root, GumboTag tag) {
  std::vector<const GumboNode*> found;
  core::walk_tree(
      root,
      [&](const GumboNode* node) {
        if (is_element(node, tag)) found.push_back(node);
        return true;
      },
      [](const GumboNode*) {});
  return found;
}

std::string cell_text(const GumboNode* cell) {
  std::string text;
  core::walk_tree(
      cell,
      [&](const GumboNode* node) {
        switch (node->type) {
          case GUMBO_NODE_TEXT:
          case GUMBO_NODE_CDATA:
          case GUMBO_NODE_WHITESPACE:
            core::append_piece(node->v.text.text, text);
            return false;
          case GUMBO_NODE_ELEMENT:
            return node->v.element.tag != GUMBO_TAG_SCRIPT &&
                   node->v.element.tag != GUMBO_TAG_STYLE;
          case GUMBO_NODE_DOCUMENT:
            return true;
          default:  // comments and templates
            return false;
        }
      },
      [](const GumboNode*) {});
  return text;
}

core::SidMap reference_read(std::string_view html) {
  const std::string page = core::normalize_page(html);
  const core::HtmlDocument document(page);
  core::SidMap sid_map;
  for (const GumboNode* table : descendants(document.root(), GUMBO_TAG_TABLE)) {
    if (!core::is_channel_table(table)) continue;
    const std::vector<const GumboNode*> rows = descendants(table, GUMBO_TAG_TR);
    for (size_t i = 2; i < rows.size(); ++i) {
      const std::vector<const GumboNode*> cells =
          descendants(rows[i], GUMBO_TAG_TD);
      if (cells.size() < 4) continue;
      std::string sid_text = cell_text(cells[0]);
      std::erase(sid_text, ' ');
      if (sid_text.empty()) continue;
      const std::optional<std::string> key = core::sid_key(sid_text);
      if (!key) continue;
      sid_map.insert_or_assign(*key, core::splitMixedName(cell_text(cells[3])));
    }
  }
  return sid_map;
}

// No channel name may hold invalid UTF-8 or break a report line.
void check_names(const core::SidMap& sid_map) {
  for (const auto& entry : sid_map) {
    if (!core::is_valid_utf8(entry.second)) std::abort();
    for (std::string_view rest = entry.second; !rest.empty();) {
      const core::CodePoint c = core::decode_utf8(rest);
      if (core::is_line_break(c.value)) std::abort();
      rest.remove_prefix(c.length);
    }
  }
}

// The nesting limit holds whatever the markup: with a limit small enough
// for short inputs to pass, the parser's tree of what the pass leaves nests
// no deeper than a few times the limit and a table's room (the parser adds
// a table's tbody and tr, and reopens formatting elements), never with the
// input's own depth.
void check_nesting_limit(std::string_view html) {
  constexpr size_t kLimit = 6, kTableRoom = 16;
  const std::optional<core::NestingLimited> limited =
      core::limit_nesting(html, kLimit);
  const core::HtmlDocument document(limited ? limited->text : html);
  size_t depth = 0, deepest = 0;
  core::walk_tree(
      document.root(),
      [&](const GumboNode* node) {
        if (node->type != GUMBO_NODE_ELEMENT &&
            node->type != GUMBO_NODE_TEMPLATE) {
          return node->type == GUMBO_NODE_DOCUMENT;
        }
        deepest = std::max(deepest, ++depth);
        return true;
      },
      [&](const GumboNode* node) {
        if (node->type != GUMBO_NODE_DOCUMENT) --depth;
      });
  if (deepest > 3 * (kLimit + kTableRoom) + 8) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view html(reinterpret_cast<const char*>(data), size);
  check_nesting_limit(html);
  const core::SidMap sid_map = core::parse_html_text(html);
  if (sid_map != reference_read(html)) std::abort();
  check_names(sid_map);
  // The chosen reading is the first of those with the most SIDs, the
  // 720-wide tables first and the headers last; where the headers win, a
  // site's rows of the same names may lend them their details, so only
  // their map is held.
  const core::ChannelPage chosen =
      core::read_channel_page_text(html, core::PageLayout::kAuto);
  std::optional<core::ChannelPage> best;
  for (core::PageLayout layout :
       {core::PageLayout::kTable720, core::PageLayout::kLyngSat,
        core::PageLayout::kKingOfSat, core::PageLayout::kFlySat,
        core::PageLayout::kSatBeams, core::PageLayout::kHeaders}) {
    core::ChannelPage reading = core::read_channel_page_text(html, layout);
    if (reading.layout != layout) std::abort();
    if (layout == core::PageLayout::kTable720 && reading.sid_map != sid_map) {
      std::abort();
    }
    check_names(reading.sid_map);
    if (!best || reading.sids > best->sids) best = std::move(reading);
  }
  if (chosen.layout != best->layout || chosen.sid_map != best->sid_map ||
      chosen.sids != best->sids ||
      (chosen.layout != core::PageLayout::kHeaders &&
       chosen.rows != best->rows)) {
    std::abort();
  }
  return 0;
}
