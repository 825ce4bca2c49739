// SPDX-License-Identifier: MIT
// A page parsed by gumbo, walked and freed without recursion, so that no
// depth of nesting can overflow the stack.

#ifndef PELMORA_CORE_PAGE_HTML_DOCUMENT_H_
#define PELMORA_CORE_PAGE_HTML_DOCUMENT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <gumbo.h>

#include "page/parser_pool.h"

namespace core {

// The tree is freed with its pool, all at once: gumbo's own destroy recurses
// once per level of nesting.
class HtmlDocument {
 public:
  // Parses "html" leniently: any input gives a tree. Elements nested deeper
  // than kMaxNesting are left out first (their text kept), which keeps the
  // parse linear in the page.
  explicit HtmlDocument(std::string_view html);
  HtmlDocument(const HtmlDocument&) = delete;
  HtmlDocument& operator=(const HtmlDocument&) = delete;

  const GumboNode* root() const { return output_->document; }

  // How many elements were left out for their depth.
  size_t elements_left_out() const { return elements_left_out_; }

 private:
  std::string limited_;  // the page without them, where any were
  size_t elements_left_out_ = 0;
  ParserPool pool_;  // the tree's memory, freed with the document
  GumboOutput* output_;
};

// Walks "node" and everything below it in document order, without
// recursion: "enter" on each node first, and "leave" after its children if
// "enter" returned true to go into them.
template <typename Enter, typename Leave>
void walk_tree(const GumboNode* node, Enter enter, Leave leave) {
  struct Step {
    const GumboNode* node;
    bool leaving;
  };
  // Room for a cell's few nodes at once, which most walks need.
  std::vector<Step> pending;
  pending.reserve(16);
  pending.push_back({node, false});
  while (!pending.empty()) {
    const Step step = pending.back();
    pending.pop_back();
    if (step.leaving) {
      leave(step.node);
      continue;
    }
    if (!enter(step.node)) continue;
    pending.push_back({step.node, true});
    const GumboVector* children = nullptr;
    if (step.node->type == GUMBO_NODE_DOCUMENT) {
      children = &step.node->v.document.children;
    } else if (step.node->type == GUMBO_NODE_ELEMENT ||
               step.node->type == GUMBO_NODE_TEMPLATE) {
      children = &step.node->v.element.children;
    }
    if (children == nullptr) continue;
    for (unsigned i = children->length; i > 0; --i) {
      pending.push_back(
          {static_cast<const GumboNode*>(children->data[i - 1]), false});
    }
  }
}

}  // namespace core

#endif  // PELMORA_CORE_PAGE_HTML_DOCUMENT_H_
