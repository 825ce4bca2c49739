// SPDX-License-Identifier: MIT
// read_channel_page: which reading a page gets.

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/input_file.h"
#include "base/text.h"
#include "page/charset.h"
#include "page/html_document.h"
#include "page/nesting_limit.h"
#include "page/page_readings.h"
#include "page/page_tables.h"
#include "page/page_text.h"
#include "processing.h"

namespace core {

namespace {

struct Layout {
  PageLayout layout;
  std::string_view name;
  std::string_view title;
  ChannelRows (*read)(
      const std::vector<const GumboNode*>&);  // nullptr: not a site's
};

// In the order of a tie's preference.
constexpr std::array<Layout, 7> kLayouts = {{
    {PageLayout::kAuto, "auto", "", nullptr},
    {PageLayout::kTable720, "table720", "720-wide tables", nullptr},
    {PageLayout::kLyngSat, "lyngsat", "LyngSat", &read_lyngsat_page},
    {PageLayout::kKingOfSat, "kingofsat", "KingOfSat", &read_kingofsat_page},
    {PageLayout::kFlySat, "flysat", "FlySat", &read_flysat_page},
    {PageLayout::kSatBeams, "satbeams", "SatBeams", &read_satbeams_page},
    {PageLayout::kHeaders, "headers", "headed tables", &read_headed_tables},
}};

const Layout& layout_of(PageLayout layout) {
  for (const Layout& known : kLayouts) {
    if (known.layout == layout) return known;
  }
  return kLayouts[0];
}

// How many keys of "sid_map" a log SID is looked up by: its decimal form,
// "0" to "65535" without leading zeros.
size_t matchable_keys(const SidMap& sid_map) {
  size_t count = 0;
  for (const auto& [key, name] : sid_map) {
    if (key.empty() || key.size() > 5 || (key[0] == '0' && key.size() > 1) ||
        key.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    count += std::stoul(key) <= 0xFFFF;
  }
  return count;
}

ChannelPage page_of(SidMap sid_map, PageLayout layout, ChannelRows rows = {}) {
  const size_t sids = matchable_keys(sid_map);
  return {std::move(sid_map), layout, sids, std::move(rows), {}};
}

// The rows of "site" in place of those of "headed" where a SID has rows
// of the same names in both: the site's reading of the same table knows
// their CA systems, packages and transponders.
void keep_site_details(const ChannelRows& site, ChannelRows& headed) {
  for (auto& [sid, rows] : headed) {
    const auto found = site.find(sid);
    if (found == site.end() || found->second.size() != rows.size()) continue;
    if (std::equal(rows.begin(), rows.end(), found->second.begin(),
                   [](const ChannelRow& a, const ChannelRow& b) {
                     return a.name == b.name;
                   })) {
      rows = found->second;
    }
  }
}

// A page whose elements nest deeper than the parser is given.
std::string nesting_note(size_t left_out) {
  return "nests elements deeper than " + std::to_string(kMaxNesting) +
         " levels, as no real page does: the " + std::to_string(left_out) +
         " opened deeper are read as part of the one at that depth";
}

// How the 720-wide tables read the characters of a page that is not
// UTF-8; nothing for one that is.
std::string table720_note(std::string_view html, bool valid_utf8) {
  if (valid_utf8) return {};
  const size_t invalid = invalid_utf8_bytes(html);
  return "its 720-wide tables are read as UTF-8: " + std::to_string(invalid) +
         (invalid == 1 ? " byte that is" : " bytes that are") +
         " not UTF-8 left out";
}

// The notes on a reading of "document": the elements left out for their
// depth, then "characters_note", how its characters were read, if any.
void add_reading_notes(const HtmlDocument& document,
                       std::string characters_note, ChannelPage& page) {
  if (document.elements_left_out() > 0) {
    page.notes.push_back(nesting_note(document.elements_left_out()));
  }
  if (!characters_note.empty())
    page.notes.push_back(std::move(characters_note));
}

}  // namespace

std::optional<PageLayout> page_layout_named(std::string_view name) {
  for (const Layout& known : kLayouts) {
    if (known.name == name) return known.layout;
  }
  return std::nullopt;
}

std::string_view page_layout_name(PageLayout layout) {
  return layout_of(layout).name;
}

std::string page_layout_names() {
  std::string names;
  for (size_t i = 0; i < kLayouts.size(); ++i) {
    if (i > 0) names += i + 1 == kLayouts.size() ? " or " : ", ";
    names += kLayouts[i].name;
  }
  return names;
}

std::string_view page_layout_title(PageLayout layout) {
  return layout_of(layout).title;
}

ChannelPage read_channel_page_text(std::string_view html, PageLayout layout) {
  std::optional<ChannelPage> best;
  // The 720-wide tables are read as UTF-8, invalid bytes left out; the
  // site layouts read the page as a browser decodes it, which takes a tree
  // of its own where that is not the same text.
  const bool valid_utf8 = is_valid_utf8(html);
  std::unique_ptr<HtmlDocument> shared;
  std::string page;
  if (layout == PageLayout::kAuto || layout == PageLayout::kTable720) {
    page = normalize_page(html, valid_utf8);
    auto document = std::make_unique<HtmlDocument>(page);
    best =
        page_of(read_channel_tables(document->root()), PageLayout::kTable720);
    if (layout == PageLayout::kTable720) {
      add_reading_notes(*document, table720_note(html, valid_utf8), *best);
      return std::move(*best);
    }
    if (valid_utf8) shared = std::move(document);
  }
  const PageText decoded = decode_page(html);
  if (!shared) {
    page = decoded.as_is ? normalize_page(html, valid_utf8)
                         : normalize_page(decoded.text);
    shared = std::make_unique<HtmlDocument>(page);
  }
  const std::vector<const GumboNode*> tables = page_tables(shared->root());
  for (const Layout& site : kLayouts) {
    if (site.read == nullptr ||
        (layout != PageLayout::kAuto && layout != site.layout)) {
      continue;
    }
    ChannelRows rows = site.read(tables);
    if (site.layout == PageLayout::kHeaders && best) {
      keep_site_details(best->rows, rows);
    }
    SidMap sid_map = map_of(rows);
    ChannelPage reading =
        page_of(std::move(sid_map), site.layout, std::move(rows));
    if (!best || reading.sids > best->sids) best = std::move(reading);
  }
  // How the characters were read by the reading that gave the map; the
  // sites' where none did.
  add_reading_notes(*shared,
                    best->layout == PageLayout::kTable720 && best->sids > 0
                        ? table720_note(html, valid_utf8)
                        : decoded.note,
                    *best);
  return std::move(*best);
}

ChannelPage read_channel_page(const std::string& html_path, PageLayout layout) {
  const std::string raw = InputFile(html_path).read_all();
  return read_channel_page_text(raw, layout);
}

}  // namespace core
