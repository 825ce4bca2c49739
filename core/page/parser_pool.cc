// SPDX-License-Identifier: MIT
// The memory the page parser's tree lives in.

#include "page/parser_pool.h"

#include <cstdlib>

#include "base/platform.h"

namespace core {

namespace {

// The word just before every block holds its size class, 0 for a large
// block; a small block's header is one granule, to keep it 16-byte aligned.
constexpr size_t kHeader = 16;

size_t& size_class_of(void* pointer) {
  return *(static_cast<size_t*>(pointer) - 1);
}

void* or_abort(void* block) {
  if (block == nullptr) std::abort();
  return block;
}

}  // namespace

ParserPool::~ParserPool() {
  while (large_blocks_ != nullptr) {
    LargeBlock* next = large_blocks_->next;
    std::free(large_blocks_);
    large_blocks_ = next;
  }
  for (void* region : regions_) std::free(region);
}

void* ParserPool::allocate(size_t size) {
  const size_t size_class = (size + kGranule - 1) / kGranule;
  if (size_class == 0 || size_class > kSmallClasses) {
    return allocate_large(size);
  }
  return allocate_small(size_class);
}

void ParserPool::deallocate(void* block) {
  if (block == nullptr) return;
  const size_t size_class = size_class_of(block);
  if (size_class == 0) {
    free_large(block);
    return;
  }
  // The free block's first word links it into the list of its class.
  *static_cast<void**>(block) = free_small_[size_class];
  free_small_[size_class] = block;
}

void* ParserPool::allocate_for(void* pool, size_t size) {
  return static_cast<ParserPool*>(pool)->allocate(size);
}

void ParserPool::deallocate_for(void* pool, void* block) {
  static_cast<ParserPool*>(pool)->deallocate(block);
}

void* ParserPool::allocate_small(size_t size_class) {
  if (void* reused = free_small_[size_class]) {
    free_small_[size_class] = *static_cast<void**>(reused);
    return reused;
  }
  const size_t bytes = kHeader + size_class * kGranule;
  if (static_cast<size_t>(region_end_ - region_next_) < bytes) {
    // Regions grow from 64 KiB, so that a small page stays small; the
    // full-sized ones may take huge pages.
    constexpr size_t kFirstRegionBytes = size_t{64} << 10;
    const size_t region_bytes = regions_.size() < 5
                                    ? kFirstRegionBytes << regions_.size()
                                    : kRegionBytes;
    static_assert(kFirstRegionBytes << 5 == kRegionBytes);
    void* region = or_abort(std::aligned_alloc(region_bytes, region_bytes));
    if (region_bytes == kRegionBytes) advise_huge_pages(region, region_bytes);
    regions_.push_back(region);
    region_sizes_.push_back(region_bytes);
    region_next_ = static_cast<char*>(region);
    region_end_ = region_next_ + region_bytes;
  }
  void* block = region_next_ + kHeader;
  region_next_ += bytes;
  size_class_of(block) = size_class;
  return block;
}

void* ParserPool::allocate_large(size_t size) {
  static_assert(sizeof(LargeBlock) % kGranule == 0);
  // malloc aligns to 8 bytes only where pointers have 32 bits.
  const size_t bytes =
      (sizeof(LargeBlock) + size + kGranule - 1) / kGranule * kGranule;
  auto* block =
      static_cast<LargeBlock*>(or_abort(std::aligned_alloc(kGranule, bytes)));
  block->prev = nullptr;
  block->next = large_blocks_;
  if (large_blocks_ != nullptr) large_blocks_->prev = block;
  large_blocks_ = block;
  block->size_class = 0;
  return block + 1;
}

void ParserPool::free_large(void* pointer) {
  LargeBlock* block = static_cast<LargeBlock*>(pointer) - 1;
  if (block->prev != nullptr) {
    block->prev->next = block->next;
  } else {
    large_blocks_ = block->next;
  }
  if (block->next != nullptr) block->next->prev = block->prev;
  std::free(block);
}

}  // namespace core
