// SPDX-License-Identifier: MIT
// A page parsed by gumbo, freed without recursion.

#include "html_document.h"

#include <cstdlib>

namespace core {

HtmlDocument::HtmlDocument(std::string_view html) {
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &HtmlDocument::allocate;
  options.deallocator = &HtmlDocument::deallocate;
  options.userdata = this;
  // Each recorded parse error copies the open-element stack, which makes
  // deeply nested tables cost memory quadratic in their depth.
  options.max_errors = 0;
  output_ = gumbo_parse_with_options(&options, html.data(), html.size());
}

HtmlDocument::~HtmlDocument() {
  while (blocks_ != nullptr) {
    Block* next = blocks_->next;
    std::free(blocks_);
    blocks_ = next;
  }
}

void* HtmlDocument::allocate(void* self, size_t size) {
  auto* document = static_cast<HtmlDocument*>(self);
  auto* block = static_cast<Block*>(std::malloc(sizeof(Block) + size));
  // gumbo neither checks allocations nor lets an exception pass through it.
  if (block == nullptr) std::abort();
  block->prev = nullptr;
  block->next = document->blocks_;
  if (document->blocks_ != nullptr) document->blocks_->prev = block;
  document->blocks_ = block;
  return block + 1;
}

void HtmlDocument::deallocate(void* self, void* pointer) {
  if (pointer == nullptr) return;
  auto* document = static_cast<HtmlDocument*>(self);
  Block* block = static_cast<Block*>(pointer) - 1;
  if (block->prev != nullptr) {
    block->prev->next = block->next;
  } else {
    document->blocks_ = block->next;
  }
  if (block->next != nullptr) block->next->prev = block->prev;
  std::free(block);
}

}  // namespace core
