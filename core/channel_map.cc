// SPDX-License-Identifier: MIT
// parse_html_mapping: the SID -> channel map of a saved LyngSat page.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "html_document.h"
#include "input_file.h"
#include "processing.h"
#include "text.h"

namespace core {

namespace {

// The page as the parser sees it: valid UTF-8 only, and LF alone ending
// lines.
std::string normalize_page(std::string_view raw) {
  std::string text;
  text.reserve(raw.size());
  append_valid_utf8(raw, text);
  size_t out = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      text[out++] = text[i];
      continue;
    }
    text[out++] = '\n';
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  text.resize(out);
  return text;
}

bool is_element(const GumboNode* node, GumboTag tag) {
  return node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == tag;
}

// Only the content tables of the page: width exactly "720" and a border
// attribute that is absent or has no value.
bool is_channel_table(const GumboNode* table) {
  const GumboVector* attributes = &table->v.element.attributes;
  const GumboAttribute* width = gumbo_get_attribute(attributes, "width");
  const GumboAttribute* border = gumbo_get_attribute(attributes, "border");
  return width != nullptr && std::string_view(width->value) == "720" &&
         (border == nullptr || border->value[0] == '\0');
}

// Appends "piece" trimmed, with every run of white space that breaks a line
// turned into one space: a report line must not break where the page's
// source did.
void append_piece(std::string_view piece, std::string& text) {
  piece = trim(piece);
  while (!piece.empty()) {
    CodePoint c = decode_utf8(piece);
    if (!is_space(c.value)) {
      text.append(piece.substr(0, c.length));
      piece.remove_prefix(c.length);
      continue;
    }
    size_t run = 0;
    bool breaks_line = false;
    while (run < piece.size()) {
      c = decode_utf8(piece.substr(run));
      if (!is_space(c.value)) break;
      breaks_line = breaks_line || is_line_break(c.value);
      run += c.length;
    }
    if (breaks_line) {
      text += ' ';
    } else {
      text.append(piece.substr(0, run));
    }
    piece.remove_prefix(run);
  }
}

// The text pieces inside "cell" at any depth, each trimmed, joined with
// nothing between them; comments, scripts, styles and templates left out.
std::string cell_text(const GumboNode* cell) {
  std::string text;
  walk_tree(cell, [&](const GumboNode* node) {
    switch (node->type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_CDATA:
      case GUMBO_NODE_WHITESPACE:
        append_piece(node->v.text.text, text);
        return Walk::kDescend;
      case GUMBO_NODE_ELEMENT: {
        const GumboTag tag = node->v.element.tag;
        return tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE
                   ? Walk::kSkipChildren
                   : Walk::kDescend;
      }
      default:  // comments and templates
        return Walk::kSkipChildren;
    }
  });
  return text;
}

std::vector<const GumboNode*> descendants(const GumboNode* root, GumboTag tag,
                                          size_t limit) {
  std::vector<const GumboNode*> found;
  walk_tree(root, [&](const GumboNode* node) {
    if (is_element(node, tag)) found.push_back(node);
    return found.size() == limit ? Walk::kStop : Walk::kDescend;
  });
  return found;
}

// The decimal form of "text" read as a hexadecimal number ("-0x1F" -> "-31"),
// however long; nothing when it is not one.
std::optional<std::string> hex_to_decimal(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    text.remove_prefix(2);
  if (text.empty()) return std::nullopt;
  constexpr uint32_t kLimbBase = 1000000000;
  std::vector<uint32_t> limbs{0};  // base 10^9, least significant first
  for (char c : text) {
    const int digit = hex_digit_value(c);
    if (digit < 0) return std::nullopt;
    uint64_t carry = static_cast<uint64_t>(digit);
    for (uint32_t& limb : limbs) {
      const uint64_t value = uint64_t{limb} * 16 + carry;
      limb = static_cast<uint32_t>(value % kLimbBase);
      carry = value / kLimbBase;
    }
    if (carry != 0) limbs.push_back(static_cast<uint32_t>(carry));
  }
  std::string decimal = std::to_string(limbs.back());
  for (size_t i = limbs.size() - 1; i > 0; --i) {
    const std::string limb = std::to_string(limbs[i - 1]);
    decimal.append(9 - limb.size(), '0').append(limb);
  }
  if (negative && decimal != "0") decimal.insert(0, 1, '-');
  return decimal;
}

// The map key for a SID cell's text: a text with a hex letter is read as a
// hexadecimal number, any other text is the key as it stands.
std::optional<std::string> sid_key(std::string_view sid_text) {
  if (sid_text.find_first_of("ABCDEFabcdef") == std::string_view::npos) {
    return std::string(sid_text);
  }
  return hex_to_decimal(sid_text);
}

void read_table(const GumboNode* table, SidMap& sid_map) {
  const std::vector<const GumboNode*> rows =
      descendants(table, GUMBO_TAG_TR, SIZE_MAX);
  for (size_t i = 2; i < rows.size(); ++i) {
    const std::vector<const GumboNode*> cells =
        descendants(rows[i], GUMBO_TAG_TD, 4);
    if (cells.size() < 4) continue;
    std::string sid_text = cell_text(cells[0]);
    std::erase(sid_text, ' ');
    if (sid_text.empty()) continue;
    // A SID cell that does not read as a number costs only its row.
    std::optional<std::string> key = sid_key(sid_text);
    if (!key) continue;
    sid_map.insert_or_assign(std::move(*key),
                             splitMixedName(cell_text(cells[3])));
  }
}

}  // namespace

SidMap parse_html_text(std::string_view html) {
  const std::string page = normalize_page(html);
  const HtmlDocument document(page);
  SidMap sid_map;
  walk_tree(document.root(), [&](const GumboNode* node) {
    if (is_element(node, GUMBO_TAG_TABLE) && is_channel_table(node)) {
      read_table(node, sid_map);
    }
    return Walk::kDescend;
  });
  return sid_map;
}

SidMap parse_html_mapping(const std::string& html_path) {
  const std::string raw = InputFile(html_path).read_all();
  return parse_html_text(raw);
}

}  // namespace core
