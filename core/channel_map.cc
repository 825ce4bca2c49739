// SPDX-License-Identifier: MIT
// parse_html_mapping: the SID -> channel map of a saved LyngSat page.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "html_document.h"
#include "input_file.h"
#include "page_text.h"
#include "processing.h"
#include "text.h"

namespace core {

namespace {

// Reads the rows of every channel table in one walk of the tree, in time
// linear in its size however deeply tables, rows and cells nest.
//
// A row belongs to every table around it, so nested channel tables would
// read their inner rows once each. The last write of a row comes from the
// innermost of its tables that does not skip it as one of its first two
// rows, and the rows are read in the order of those writes (that table's
// place among the tables, then the row's place in the page): each row is
// read once, with that write's rank, and the highest rank per key wins.
class ChannelTableReader {
 public:
  SidMap read(const GumboNode* root) {
    walk_tree(
        root, [this](const GumboNode* node) { return enter(node); },
        [this](const GumboNode* node) { leave(node); });
    SidMap sid_map;
    for (auto& [key, row] : rows_by_key_) {
      sid_map.emplace(key, std::move(row.channel));
    }
    return sid_map;
  }

 private:
  struct Rank {
    size_t table = 0, row = 0;  // both count from 1
    auto operator<=>(const Rank&) const = default;
  };
  struct OpenTable {
    size_t place;
    int rows_seen;  // up to 2: the rows it skips
  };
  struct OpenRow {
    const GumboNode* node;
    Rank rank;
    size_t cells_seen = 0;                  // up to 4
    size_t sid_cell = 0, channel_cell = 0;  // indexes into texts_
  };
  struct OpenCell {
    const GumboNode* node;
    size_t text;          // index into texts_
    size_t hidden_depth;  // open hidden elements when the cell began
  };
  struct StoredRow {
    Rank rank;
    std::string channel;
  };

  bool enter(const GumboNode* node) {
    switch (node->type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_CDATA:
      case GUMBO_NODE_WHITESPACE:
        add_piece(node->v.text.text);
        return false;
      case GUMBO_NODE_COMMENT:
        return false;
      case GUMBO_NODE_TEMPLATE:
        ++hidden_depth_;
        return true;
      case GUMBO_NODE_ELEMENT:
        break;
      default:
        return true;
    }
    switch (node->v.element.tag) {
      case GUMBO_TAG_SCRIPT:
      case GUMBO_TAG_STYLE:
        ++hidden_depth_;
        break;
      case GUMBO_TAG_TABLE:
        if (is_channel_table(node)) tables_.push_back({++table_count_, 0});
        break;
      case GUMBO_TAG_TR:
        enter_row(node);
        break;
      case GUMBO_TAG_TD:
        enter_cell(node);
        break;
      default:
        break;
    }
    return true;
  }

  void leave(const GumboNode* node) {
    if (node->type == GUMBO_NODE_TEMPLATE) {
      --hidden_depth_;
      return;
    }
    if (node->type != GUMBO_NODE_ELEMENT) return;
    switch (node->v.element.tag) {
      case GUMBO_TAG_SCRIPT:
      case GUMBO_TAG_STYLE:
        --hidden_depth_;
        break;
      case GUMBO_TAG_TABLE:
        if (is_channel_table(node)) tables_.pop_back();
        break;
      case GUMBO_TAG_TR:
        if (!rows_.empty() && rows_.back().node == node) {
          store_row(rows_.back());
          rows_.pop_back();
        }
        break;
      case GUMBO_TAG_TD:
        if (!cells_.empty() && cells_.back().node == node) cells_.pop_back();
        break;
      default:
        break;
    }
  }

  void enter_row(const GumboNode* row) {
    ++row_count_;
    // The innermost table that has skipped its two rows reads this one. A
    // table that has not is at most two rows short, so the walk out stays
    // short; and once a table has seen two rows, so has every table around
    // it.
    for (size_t i = tables_.size(); i > 0; --i) {
      OpenTable& table = tables_[i - 1];
      if (table.rows_seen == 2) {
        rows_.push_back({row, {table.place, row_count_}});
        return;
      }
      ++table.rows_seen;
    }
  }

  void enter_cell(const GumboNode* cell) {
    // A cell counts for every open row around it that has fewer than four;
    // an inner row never has more than an outer one, so those are the
    // innermost rows.
    std::optional<size_t> text;
    for (size_t i = rows_.size(); i > 0 && rows_[i - 1].cells_seen < 4; --i) {
      OpenRow& row = rows_[i - 1];
      ++row.cells_seen;
      if (row.cells_seen != 1 && row.cells_seen != 4) continue;
      if (!text) {
        text = texts_.size();
        texts_.emplace_back();
        cells_.push_back({cell, *text, hidden_depth_});
      }
      (row.cells_seen == 1 ? row.sid_cell : row.channel_cell) = *text;
    }
  }

  // Adds a text piece to the cells being read around it, unless a script,
  // style or template inside the cell holds it.
  void add_piece(std::string_view piece) {
    if (cells_.empty()) return;
    std::string tidy;
    append_piece(piece, tidy);
    if (tidy.empty()) return;
    for (const OpenCell& cell : cells_) {
      if (cell.hidden_depth == hidden_depth_) texts_[cell.text] += tidy;
    }
  }

  void store_row(const OpenRow& row) {
    if (row.cells_seen < 4) return;
    std::string sid_text = texts_[row.sid_cell];
    std::erase(sid_text, ' ');
    if (sid_text.empty()) return;
    // A SID cell that does not read as a number costs only its row.
    std::optional<std::string> key = sid_key(sid_text);
    if (!key) return;
    StoredRow& stored = rows_by_key_[std::move(*key)];
    if (stored.rank < row.rank) {
      stored = {row.rank, splitMixedName(texts_[row.channel_cell])};
    }
  }

  std::vector<OpenTable> tables_;
  std::vector<OpenRow> rows_;
  std::vector<OpenCell> cells_;
  std::vector<std::string> texts_;
  size_t hidden_depth_ = 0;
  size_t table_count_ = 0, row_count_ = 0;
  std::unordered_map<std::string, StoredRow> rows_by_key_;
};

}  // namespace

SidMap parse_html_text(std::string_view html) {
  const std::string page = normalize_page(html);
  const HtmlDocument document(page);
  return ChannelTableReader().read(document.root());
}

SidMap parse_html_mapping(const std::string& html_path) {
  const std::string raw = InputFile(html_path).read_all();
  return parse_html_text(raw);
}

}  // namespace core
