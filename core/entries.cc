// SPDX-License-Identifier: MIT
// The compact store of a log's SID sightings.

#include <cstdlib>
#include <new>

#include <sys/mman.h>

#include "processing.h"

namespace core {

namespace {

// A server has a handful of readers; below this many, comparing the name
// with each is quicker than hashing it.
constexpr size_t kFewReaders = 8;

}  // namespace

std::string sid_hex(uint16_t sid) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[sid >> 12], kDigits[(sid >> 8) & 0xF],
          kDigits[(sid >> 4) & 0xF], kDigits[sid & 0xF]};
}

void Entries::FreeBlock::operator()(Record* block) const { std::free(block); }

uint32_t Entries::reader_number(std::string_view reader) {
  if (readers_.size() <= kFewReaders) {
    for (size_t i = 0; i < readers_.size(); ++i) {
      if (readers_[i] == reader) return static_cast<uint32_t>(i);
    }
  } else if (const auto it = reader_numbers_.find(reader);
             it != reader_numbers_.end()) {
    return it->second;
  }
  const auto number = static_cast<uint32_t>(readers_.size());
  readers_.emplace_back(reader);
  reader_numbers_.emplace(readers_.back(), number);
  return number;
}

void Entries::add(uint16_t sid, std::string_view reader) {
  if (size_ % kBlockRecords == 0) {
    void* block = std::aligned_alloc(kBlockBytes, kBlockBytes);
    if (block == nullptr) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    // One page fault per block instead of one per 4 KiB; only a hint.
    ::madvise(block, kBlockBytes, MADV_HUGEPAGE);
#endif
    blocks_.emplace_back(static_cast<Record*>(block));
  }
  blocks_.back()[size_ % kBlockRecords] = {sid, reader_number(reader)};
  ++size_;
}

}  // namespace core
