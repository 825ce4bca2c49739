// SPDX-License-Identifier: MIT
// The memory the page parser's tree lives in. gumbo makes and frees
// millions of small blocks for a large page, and frees its tree with one
// level of recursion per level of nesting; the pool serves the blocks
// quickly and frees them all at once.

#ifndef PELMORA_CORE_PAGE_PARSER_POOL_H_
#define PELMORA_CORE_PAGE_PARSER_POOL_H_

#include <array>
#include <cstddef>
#include <vector>

namespace core {

class ParserPool {
 public:
  // Blocks of up to kSmallBytes come from regions that grow from 64 KiB to
  // kRegionBytes (huge pages where the system has them), with a free list
  // per size of 16 bytes; larger ones come from malloc.
  static constexpr size_t kSmallBytes = 512;
  static constexpr size_t kRegionBytes = size_t{2} << 20;

  ParserPool() = default;
  // Frees every block still held.
  ~ParserPool();
  ParserPool(const ParserPool&) = delete;
  ParserPool& operator=(const ParserPool&) = delete;

  // A block of "size" bytes, 16-byte aligned. Aborts when the system has no
  // memory: the parser neither checks nor lets an exception pass.
  void* allocate(size_t size);
  // Gives back a block of allocate(), or does nothing for nullptr.
  void deallocate(void* block);

  // The regions' sizes in the order they were taken, for tests.
  const std::vector<size_t>& region_sizes() const { return region_sizes_; }

  // gumbo's allocator and deallocator, with the pool as "userdata".
  static void* allocate_for(void* pool, size_t size);
  static void deallocate_for(void* pool, void* block);

 private:
  struct LargeBlock {
    LargeBlock* prev;
    LargeBlock* next;
    size_t unused;
    size_t size_class;  // 0: where every block keeps its class
  };
  static constexpr size_t kGranule = 16;
  static constexpr size_t kSmallClasses = kSmallBytes / kGranule;

  void* allocate_small(size_t size_class);
  void* allocate_large(size_t size);
  void free_large(void* block);

  std::vector<void*> regions_;
  std::vector<size_t> region_sizes_;
  char* region_next_ = nullptr;
  char* region_end_ = nullptr;
  std::array<void*, kSmallClasses + 1> free_small_{};
  LargeBlock* large_blocks_ = nullptr;
};

}  // namespace core

#endif  // PELMORA_CORE_PAGE_PARSER_POOL_H_
