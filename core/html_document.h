// SPDX-License-Identifier: MIT
// A page parsed by gumbo, walked and freed without recursion, so that no
// depth of nesting can overflow the stack.

#ifndef PELMORA_CORE_HTML_DOCUMENT_H_
#define PELMORA_CORE_HTML_DOCUMENT_H_

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include <gumbo.h>

namespace core {

class HtmlDocument {
 public:
  // Parses "html" leniently: any input gives a tree.
  explicit HtmlDocument(std::string_view html);
  // Frees the whole tree at once; gumbo's own destroy recurses once per
  // level of nesting.
  ~HtmlDocument();
  HtmlDocument(const HtmlDocument&) = delete;
  HtmlDocument& operator=(const HtmlDocument&) = delete;

  const GumboNode* root() const { return output_->document; }

 private:
  // gumbo makes and frees millions of small blocks for a large page. They
  // come from 2 MiB regions (huge pages where the system has them) with a
  // free list per size; larger blocks come from malloc, linked so that all
  // can be freed at the end.
  struct LargeBlock {
    LargeBlock* prev;
    LargeBlock* next;
    size_t unused;
    size_t size_class;  // 0: where every block keeps its class
  };
  static constexpr size_t kGranule = 16;
  static constexpr size_t kSmallClasses = 32;  // blocks up to 512 bytes
  static constexpr size_t kRegionBytes = size_t{2} << 20;

  static void* allocate(void* self, size_t size);
  static void deallocate(void* self, void* pointer);
  void* allocate_small(size_t size_class);
  void* allocate_large(size_t size);
  void free_large(void* pointer);

  std::vector<void*> regions_;
  char* region_next_ = nullptr;
  char* region_end_ = nullptr;
  std::array<void*, kSmallClasses + 1> free_small_{};
  LargeBlock* large_blocks_ = nullptr;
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
  std::vector<Step> pending{{node, false}};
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

#endif  // PELMORA_CORE_HTML_DOCUMENT_H_
