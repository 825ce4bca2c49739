// SPDX-License-Identifier: MIT
// limit_nesting: a page's elements followed as its tree builds, and those
// past the depth left out.

#include "page/nesting_limit.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gumbo.h>

#include "base/text.h"
#include "page/element_groups.h"

namespace core {

namespace {

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// How far past the limit a table's parts still open.
constexpr size_t kTableRoom = 16;

class NestingLimiter {
 public:
  NestingLimiter(std::string_view html, size_t max_depth)
      : html_(html), max_depth_(max_depth) {}

  std::optional<NestingLimited> run() {
    size_t at = 0;
    while (at < html_.size()) {
      const void* found =
          std::memchr(html_.data() + at, '<', html_.size() - at);
      if (found == nullptr) break;
      at = static_cast<size_t>(static_cast<const char*>(found) - html_.data());
      at = markup_at(at);
    }
    if (left_out_ == 0) return std::nullopt;
    out_.append(html_.substr(copied_to_));
    return NestingLimited{std::move(out_), left_out_};
  }

 private:
  struct Open {
    GumboTag tag;
    bool kept;
  };

  // Reads the markup that starts with the "<" at "at"; returns where the
  // text after it starts.
  size_t markup_at(size_t at) {
    const std::string_view rest = html_.substr(at);
    if (rest.starts_with("<!--")) return comment_end(at + 4);
    if (rest.size() < 2) return html_.size();
    if (rest[1] == '!' || rest[1] == '?' ||
        (rest[1] == '/' && (rest.size() < 3 || !is_ascii_letter(rest[2])))) {
      const size_t end = html_.find('>', at + 1);
      return end == std::string_view::npos ? html_.size() : end + 1;
    }
    const bool end_tag = rest[1] == '/';
    if (!end_tag && !is_ascii_letter(rest[1])) return at + 1;  // text
    const size_t name_start = at + (end_tag ? 2 : 1);
    size_t name_end = name_start;
    while (name_end < html_.size() && !is_ascii_space(html_[name_end]) &&
           html_[name_end] != '/' && html_[name_end] != '>') {
      ++name_end;
    }
    const GumboTag tag =
        tag_named(html_.substr(name_start, name_end - name_start));
    const auto [end, self_closing] = tag_end(name_end);
    if (end_tag) {
      end_tag_of(tag, at, end);
      return end;
    }
    start_tag_of(tag, self_closing, at, end);
    if (tag == GUMBO_TAG_PLAINTEXT) return html_.size();
    if (groups().text_only[tag]) return text_end(end, tag);
    return end;
  }

  // Where the comment whose text starts at "at" ends, as the tokenizer
  // ends it: "<!-->" and "<!--->" are whole comments, and "--!>" ends one as
  // "-->" does.
  size_t comment_end(size_t at) const {
    const std::string_view rest = html_.substr(at);
    if (rest.starts_with(">")) return at + 1;
    if (rest.starts_with("->")) return at + 2;
    for (size_t dashes = html_.find("--", at); dashes != std::string_view::npos;
         dashes = html_.find("--", dashes + 1)) {
      const std::string_view after = html_.substr(dashes + 2);
      if (after.starts_with(">")) return dashes + 3;
      if (after.starts_with("!>")) return dashes + 4;
    }
    return html_.size();
  }

  struct TagEnd {
    size_t end;         // after its ">"
    bool self_closing;  // "/>"
  };

  // Where the tag whose name ends at "at" ends, read as the tokenizer reads
  // its attributes: a quoted value may hold a ">", and only an "=" after an
  // attribute's name starts a value.
  TagEnd tag_end(size_t at) const {
    enum {
      kBeforeName,
      kName,
      kAfterName,
      kBeforeValue,
      kUnquoted
    } state = kBeforeName;
    bool slash = false;  // the byte before was a "/" outside a value
    while (at < html_.size()) {
      const char c = html_[at++];
      const bool space = is_ascii_space(c);
      if (c == '>' && state != kBeforeValue) return {at, slash};
      if (c == '>') return {at, false};
      slash = false;
      switch (state) {
        case kBeforeName:
        case kAfterName:
          if (c == '/') {
            slash = true;
            state = kBeforeName;
          } else if (c == '=' && state == kAfterName) {
            state = kBeforeValue;
          } else if (!space) {
            state = kName;
          }
          break;
        case kName:
          if (space) {
            state = kAfterName;
          } else if (c == '/') {
            slash = true;
            state = kBeforeName;
          } else if (c == '=') {
            state = kBeforeValue;
          }
          break;
        case kBeforeValue:
          if (c == '"' || c == '\'') {
            const size_t close = html_.find(c, at);
            if (close == std::string_view::npos) return {html_.size(), false};
            at = close + 1;
            state = kBeforeName;
          } else if (!space) {
            state = kUnquoted;
          }
          break;
        case kUnquoted:
          if (space) state = kBeforeName;
          break;
      }
    }
    return {html_.size(), false};
  }

  // Where the text of a script, style or the like ends: at its end tag.
  size_t text_end(size_t at, GumboTag tag) const {
    const std::string_view name = gumbo_normalized_tagname(tag);
    for (;;) {
      at = html_.find("</", at);
      if (at == std::string_view::npos) return html_.size();
      const size_t after = at + 2 + name.size();
      if (after <= html_.size() &&
          tag_named(html_.substr(at + 2, name.size())) == tag &&
          (after == html_.size() || is_ascii_space(html_[after]) ||
           html_[after] == '/' || html_[after] == '>')) {
        return at;
      }
      at += 2;
    }
  }

  void start_tag_of(GumboTag tag, bool self_closing, size_t start, size_t end) {
    const Groups& g = groups();
    if (g.once[tag]) return;
    // A table's part outside any table is no element at all.
    if (g.table_parts[tag] && tag != GUMBO_TAG_TABLE &&
        topmost(GUMBO_TAG_TABLE) < 0) {
      return;
    }
    close_before(tag);
    const bool foreign =
        !open_of(GUMBO_TAG_SVG).empty() || !open_of(GUMBO_TAG_MATH).empty();
    if (g.hold_nothing[tag] || (self_closing && foreign)) return;
    // A table's rows and cells go a little past the limit, so that a
    // channel table after a runaway nest is still a table. An element of
    // text only always stays: it nests nothing, and without its start tag
    // the parser would read its text as markup.
    const bool kept =
        g.text_only[tag] || tag == GUMBO_TAG_PLAINTEXT ||
        kept_ < max_depth_ + (g.table_parts[tag] ? kTableRoom : 0);
    if (!kept) leave_out(start, end);
    open(tag, kept);
  }

  // The elements a start tag of "tag" closes first, as the parser closes
  // them.
  void close_before(GumboTag tag) {
    const Groups& g = groups();
    if (g.closes_p[tag] && in(GUMBO_TAG_P, kButtonScope)) {
      close_to(topmost(GUMBO_TAG_P));
    }
    // A list item closes the one before it unless another special element
    // (itself one) stands between them.
    if (tag == GUMBO_TAG_LI && in(GUMBO_TAG_LI, kSpecialButAddressDivP)) {
      close_to(topmost(GUMBO_TAG_LI));
    }
    if (tag == GUMBO_TAG_DD || tag == GUMBO_TAG_DT) {
      const long item = std::max(topmost(GUMBO_TAG_DD), topmost(GUMBO_TAG_DT));
      if (item >= 0 && item >= topmost_of(kSpecialButAddressDivP)) {
        close_to(item);
      }
    }
    const long table = topmost(GUMBO_TAG_TABLE);
    long within_table = -1;  // the part of the table this tag closes
    if (tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH) {
      within_table = std::max(topmost(GUMBO_TAG_TD), topmost(GUMBO_TAG_TH));
    } else if (tag == GUMBO_TAG_TR) {
      within_table = topmost(GUMBO_TAG_TR);
    } else if (tag == GUMBO_TAG_TBODY || tag == GUMBO_TAG_THEAD ||
               tag == GUMBO_TAG_TFOOT) {
      within_table =
          std::max({topmost(GUMBO_TAG_TBODY), topmost(GUMBO_TAG_THEAD),
                    topmost(GUMBO_TAG_TFOOT)});
    } else if (tag == GUMBO_TAG_TABLE && table >= 0 &&
               table > std::max({topmost(GUMBO_TAG_TD), topmost(GUMBO_TAG_TH),
                                 topmost(GUMBO_TAG_CAPTION)})) {
      within_table = table;  // a table straight in a table ends it
    }
    if (within_table >= 0 && within_table >= table) close_to(within_table);
    if (!open_.empty()) {
      const GumboTag top = open_.back().tag;
      if ((tag == GUMBO_TAG_OPTION || tag == GUMBO_TAG_OPTGROUP) &&
          top == GUMBO_TAG_OPTION) {
        close_to(static_cast<long>(open_.size()) - 1);
      } else if (tag == GUMBO_TAG_OPTGROUP && top == GUMBO_TAG_OPTGROUP) {
        close_to(static_cast<long>(open_.size()) - 1);
      } else if (g.headings[tag] && g.headings[top]) {
        close_to(static_cast<long>(open_.size()) - 1);
      }
    }
  }

  void end_tag_of(GumboTag tag, size_t start, size_t end) {
    const Groups& g = groups();
    if (g.once[tag]) return;
    const Group scope = tag == GUMBO_TAG_P                    ? kButtonScope
                        : tag == GUMBO_TAG_LI                 ? kListScope
                        : g.table_parts[tag]                  ? kTableScope
                        : g.special[tag] || g.formatting[tag] ? kScope
                                                              : kSpecial;
    const long element = topmost(tag);
    if (element < 0 || element < topmost_of(scope)) return;  // ignored
    if (!open_[static_cast<size_t>(element)].kept) leave_out(start, end);
    close_to(element);
  }

  void open(GumboTag tag, bool kept) {
    const auto index = static_cast<uint32_t>(open_.size());
    open_.push_back({tag, kept});
    kept_ += kept;
    open_of(tag).push_back(index);
    for (uint8_t bits = group_bits()[tag]; bits != 0; bits &= bits - 1) {
      open_in_[std::countr_zero(bits)].push_back(index);
    }
  }

  // Closes the open element at "index" and every one opened after it.
  void close_to(long index) {
    while (static_cast<long>(open_.size()) > index) {
      const Open closed = open_.back();
      open_.pop_back();
      kept_ -= closed.kept;
      open_of(closed.tag).pop_back();
      for (uint8_t bits = group_bits()[closed.tag]; bits != 0;
           bits &= bits - 1) {
        open_in_[std::countr_zero(bits)].pop_back();
      }
    }
  }

  std::vector<uint32_t>& open_of(GumboTag tag) { return open_by_tag_[tag]; }

  // The index of the topmost open element of "tag", or of "group", or -1.
  long topmost(GumboTag tag) const {
    const std::vector<uint32_t>& open = open_by_tag_[tag];
    return open.empty() ? -1 : static_cast<long>(open.back());
  }
  long topmost_of(Group group) const {
    const std::vector<uint32_t>& open = open_in_[group];
    return open.empty() ? -1 : static_cast<long>(open.back());
  }
  // Whether an element of "tag" is open above every element of "group".
  bool in(GumboTag tag, Group group) const {
    return topmost(tag) >= 0 && topmost(tag) >= topmost_of(group);
  }

  // A tag left out goes, but where the bytes on either side could then make
  // markup of their own (a "<" before it, as "<" and "D" around "<h>", or a
  // character reference still open) it becomes an empty comment, which
  // splits the text as the tag did.
  void leave_out(size_t start, size_t end) {
    out_.append(html_.substr(copied_to_, start - copied_to_));
    if (could_join(out_)) out_.append("<!---->");
    copied_to_ = end;
    ++left_out_;
  }

  static bool could_join(std::string_view before) {
    if (before.empty()) return false;
    if (before.back() == '<') return true;
    const std::string_view tail =
        before.substr(before.size() - std::min<size_t>(before.size(), 40));
    const size_t amp = tail.rfind('&');
    if (amp == std::string_view::npos) return false;
    for (char c : tail.substr(amp + 1)) {
      if (!is_ascii_word(c) && c != '#') return false;
    }
    return true;
  }

  const std::string_view html_;
  const size_t max_depth_;
  std::vector<Open> open_;
  size_t kept_ = 0;  // the open elements kept; those left out are above
  std::array<std::vector<uint32_t>, GUMBO_TAG_LAST + 1> open_by_tag_;
  std::array<std::vector<uint32_t>, kGroupCount> open_in_;
  std::string out_;
  size_t copied_to_ = 0;
  size_t left_out_ = 0;
};

}  // namespace

std::optional<NestingLimited> limit_nesting(std::string_view html,
                                            size_t max_depth) {
  return NestingLimiter(html, max_depth).run();
}

}  // namespace core
