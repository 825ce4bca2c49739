// SPDX-License-Identifier: MIT
// parse_html_mapping: the SID -> channel map of a page of 720-wide channel
// tables (the table720 layout).

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/input_file.h"
#include "page/html_document.h"
#include "page/page_readings.h"
#include "page/page_text.h"
#include "processing.h"

namespace core {

namespace {

// Reads the rows of every channel table in one walk of the tree, in time
// linear in its size however deeply tables, rows and cells nest.
//
// A row belongs to every table around it, so nested channel tables would
// read their inner rows once each. The last write of a row comes from the
// innermost of its tables that does not skip it as one of its first two
// rows, and the writes come in the order of that table's place among the
// tables, then the row's place in the page: so each row is read once, with
// that rank, and per key the row of the highest rank wins. A cell's text is
// kept as its span of the page's text pieces, and only the winning rows'
// channel names are made.
class ChannelTableReader {
 public:
  SidMap read(const GumboNode* root) {
    walk_tree(
        root, [this](const GumboNode* node) { return enter(node); },
        [this](const GumboNode* node) { leave(node); });
    SidMap sid_map;
    for (const auto& [key, row] : rows_by_key_) {
      sid_map.emplace(key, splitMixedName(text_of(spans_[row.channel_span])));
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
    size_t sid_span = 0, channel_span = 0;  // indexes into spans_
  };
  // The pieces of a cell: those from "first" to "last" that no script,
  // style or template inside the cell holds.
  struct Span {
    const GumboNode* cell;
    size_t first, last;
    size_t hidden_depth;  // hidden elements open when the cell began
  };
  struct Piece {
    size_t end;  // in pieces_text_
    size_t hidden_depth;
  };
  struct StoredRow {
    Rank rank;
    size_t channel_span;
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
        if (!open_spans_.empty() && spans_[open_spans_.back()].cell == node) {
          spans_[open_spans_.back()].last = pieces_.size();
          open_spans_.pop_back();
        }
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
    std::optional<size_t> span;
    for (size_t i = rows_.size(); i > 0 && rows_[i - 1].cells_seen < 4; --i) {
      OpenRow& row = rows_[i - 1];
      ++row.cells_seen;
      if (row.cells_seen != 1 && row.cells_seen != 4) continue;
      if (!span) {
        span = spans_.size();
        spans_.push_back({cell, pieces_.size(), pieces_.size(), hidden_depth_});
        open_spans_.push_back(*span);
      }
      (row.cells_seen == 1 ? row.sid_span : row.channel_span) = *span;
    }
  }

  void add_piece(std::string_view piece) {
    if (open_spans_.empty()) return;  // no cell that is read holds it
    const size_t start = pieces_text_.size();
    append_piece(piece, pieces_text_);
    if (pieces_text_.size() > start) {
      pieces_.push_back({pieces_text_.size(), hidden_depth_});
    }
  }

  std::string text_of(const Span& span) const {
    std::string text;
    for (size_t i = span.first; i < span.last; ++i) {
      if (pieces_[i].hidden_depth != span.hidden_depth) continue;
      const size_t start = i == 0 ? 0 : pieces_[i - 1].end;
      text.append(pieces_text_, start, pieces_[i].end - start);
    }
    return text;
  }

  void store_row(const OpenRow& row) {
    if (row.cells_seen < 4) return;
    std::string sid_text = text_of(spans_[row.sid_span]);
    std::erase(sid_text, ' ');
    if (sid_text.empty()) return;
    // A SID cell that does not read as a number costs only its row.
    std::optional<std::string> key = sid_key(sid_text);
    if (!key) return;
    StoredRow& stored = rows_by_key_[std::move(*key)];
    if (stored.rank < row.rank) stored = {row.rank, row.channel_span};
  }

  std::vector<OpenTable> tables_;
  std::vector<OpenRow> rows_;
  std::vector<Span> spans_;
  std::vector<size_t> open_spans_;  // indexes into spans_
  std::string pieces_text_;
  std::vector<Piece> pieces_;
  size_t hidden_depth_ = 0;
  size_t table_count_ = 0, row_count_ = 0;
  std::unordered_map<std::string, StoredRow> rows_by_key_;
};

}  // namespace

SidMap read_channel_tables(const GumboNode* root) {
  return ChannelTableReader().read(root);
}

SidMap parse_html_text(std::string_view html) {
  const std::string page = normalize_page(html);
  const HtmlDocument document(page);
  return read_channel_tables(document.root());
}

SidMap parse_html_mapping(const std::string& html_path) {
  const std::string raw = InputFile(html_path).read_all();
  return parse_html_text(raw);
}

}  // namespace core
