// SPDX-License-Identifier: MIT
// The compact store of a log's SID sightings.

#include <cstdlib>
#include <new>

#include "platform.h"
#include "processing.h"

namespace core {

namespace {

// A cheap hash of a reader name for the cache in front of the full lookup:
// its length and its two ends tell a server's few readers apart.
size_t cache_slot(std::string_view reader) {
  if (reader.empty()) return 0;
  const auto first = static_cast<unsigned char>(reader.front());
  const auto last = static_cast<unsigned char>(reader.back());
  return (reader.size() * 31 + first * 7 + last) % 256;
}

}  // namespace

std::string sid_hex(uint16_t sid) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[sid >> 12], kDigits[(sid >> 8) & 0xF],
          kDigits[(sid >> 4) & 0xF], kDigits[sid & 0xF]};
}

void Entries::FreeBlock::operator()(Record* block) const { std::free(block); }

uint32_t Entries::reader_number(std::string_view reader) {
  uint32_t& cached = recent_readers_[cache_slot(reader)];
  if (cached < readers_.size() && readers_[cached] == reader) return cached;
  auto it = reader_numbers_.find(reader);
  if (it == reader_numbers_.end()) {
    it = reader_numbers_.emplace(reader, static_cast<uint32_t>(readers_.size()))
             .first;
    readers_.push_back(it->first);
  }
  cached = it->second;
  return cached;
}

void Entries::add(uint16_t sid, std::string_view reader) {
  if (size_ % kBlockRecords == 0) {
    void* block = std::aligned_alloc(kBlockBytes, kBlockBytes);
    if (block == nullptr) throw std::bad_alloc();
    // A big log takes one page fault per block instead of one per 4 KiB;
    // a small one stays on ordinary pages.
    if (!blocks_.empty()) advise_huge_pages(block, kBlockBytes);
    blocks_.emplace_back(static_cast<Record*>(block));
  }
  blocks_.back()[size_ % kBlockRecords] = {sid, reader_number(reader)};
  ++size_;
}

}  // namespace core
