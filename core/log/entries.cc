// SPDX-License-Identifier: MIT
// The compact store of a log's SID sightings.

#include "log/entries.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/platform.h"
#include "base/text.h"
#include "log/caid_counts.h"
#include "processing.h"

namespace core {

namespace {

// Six bytes. A log names a handful of readers, so 16 bits hold the index
// of its reader; a record of a reader past them keeps the index aside.
struct Record {
  uint16_t sid;
  uint16_t reader;  // the reader's index, or kWideReader
  uint16_t caid;
};
static_assert(sizeof(Record) == 6);
constexpr uint16_t kWideReader = 0xFFFF;

// Records in blocks of a huge page each, so that a big log takes one page
// fault per block instead of one per 4 KiB, and nothing is copied as it
// grows.
class RecordBlocks {
 public:
  // Appends a record of each of "sightings", with the room checked once a
  // block.
  void append(std::span<const EntriesWriter::Sighting> sightings) {
    while (!sightings.empty()) {
      if (next_ == block_end_) add_block();
      const size_t n = std::min<size_t>(sightings.size(), block_end_ - next_);
      const size_t first = size();
      for (size_t i = 0; i < n; ++i) {
        uint32_t reader_index = sightings[i].reader_index;
        if (reader_index >= kWideReader) [[unlikely]] {
          wide_readers_.push_back({first + i, reader_index});
          reader_index = kWideReader;
        }
        next_[i] = {sightings[i].sid, static_cast<uint16_t>(reader_index),
                    sightings[i].caid};
      }
      next_ += n;
      sightings = sightings.subspan(n);
    }
  }
  size_t size() const {
    return blocks_.empty() ? 0
                           : (blocks_.size() - 1) * kBlockRecords +
                                 (next_ - blocks_.back().get());
  }
  uint16_t sid(size_t i) const { return at(i).sid; }
  uint16_t caid(size_t i) const { return at(i).caid; }
  uint32_t reader_index(size_t i) const {
    const uint16_t reader = at(i).reader;
    if (reader != kWideReader) return reader;
    const auto wide = std::lower_bound(
        wide_readers_.begin(), wide_readers_.end(), WideReader{i, 0},
        [](const WideReader& a, const WideReader& b) {
          return a.record < b.record;
        });
    return wide->reader_index;
  }
  // Calls visit(sid, reader index, caid) with each record in order, a block
  // at a time.
  template <typename Visit>
  void for_each(Visit visit) const {
    auto wide = wide_readers_.begin();
    for (const auto& block : blocks_) {
      const Record* end = block.get() == blocks_.back().get()
                              ? next_
                              : block.get() + kBlockRecords;
      for (const Record* r = block.get(); r != end; ++r) {
        visit(r->sid,
              r->reader != kWideReader ? uint32_t{r->reader}
                                       : (wide++)->reader_index,
              r->caid);
      }
    }
  }

 private:
  static constexpr size_t kBlockBytes = size_t{2} << 20;
  static constexpr size_t kBlockRecords = kBlockBytes / sizeof(Record);
  struct FreeBlock {
    void operator()(Record* block) const { std::free(block); }
  };

  void add_block() {
    void* block = std::aligned_alloc(kBlockBytes, kBlockBytes);
    if (block == nullptr) throw std::bad_alloc();
    // A small log stays on ordinary pages.
    if (!blocks_.empty()) advise_huge_pages(block, kBlockBytes);
    blocks_.emplace_back(static_cast<Record*>(block));
    next_ = blocks_.back().get();
    block_end_ = next_ + kBlockRecords;
  }

  const Record& at(size_t i) const {
    return blocks_[i / kBlockRecords][i % kBlockRecords];
  }

  struct WideReader {
    size_t record;
    uint32_t reader_index;
  };

  std::vector<std::unique_ptr<Record[], FreeBlock>> blocks_;
  std::vector<WideReader> wide_readers_;  // in record order
  Record* next_ = nullptr;  // where the next record goes in the last block
  Record* block_end_ = nullptr;
};

}  // namespace

struct Entries::Storage {
  // The index of "reader" among the distinct names, added when it is new.
  uint32_t reader_index_of(std::string_view reader) {
    auto it = reader_indexes.find(reader);
    if (it == reader_indexes.end()) {
      it = reader_indexes.emplace(reader, static_cast<uint32_t>(readers.size()))
               .first;
      readers.push_back(it->first);
    }
    return it->second;
  }

  RecordBlocks records;
  std::vector<std::string> readers;
  std::unordered_map<std::string, uint32_t, TextHash, std::equal_to<>>
      reader_indexes;
};

Entries::Entries() : storage_(std::make_unique<Storage>()) {}
Entries::~Entries() = default;
Entries::Entries(Entries&&) noexcept = default;
Entries& Entries::operator=(Entries&&) noexcept = default;

uint32_t EntriesWriter::reader_index_of(std::string_view reader) {
  return entries_.storage_->reader_index_of(reader);
}

void EntriesWriter::add(std::span<const Sighting> sightings) {
  entries_.storage_->records.append(sightings);
}

void EntriesWriter::add(uint16_t sid, std::string_view reader, uint16_t caid) {
  const Sighting sighting{reader_index_of(reader), sid, caid};
  add({&sighting, 1});
}

LogEntry entry_at(const Entries& entries, size_t i) {
  const RecordBlocks& records = entries.storage_->records;
  return {sid_hex(records.sid(i)),
          entries.storage_->readers[records.reader_index(i)], records.caid(i)};
}

size_t Entries::size() const { return storage_->records.size(); }

const std::vector<std::string>& Entries::readers() const {
  return storage_->readers;
}

// Linear in the number of entries. A log names a handful of readers, so
// each gets a bit for every SID and one walk does it; past kBitsetReaders
// the bits would take too much memory, and the entries are first bucketed
// by reader instead, so that one table of the last reader each SID was
// listed for replaces a set per reader.
std::vector<std::vector<uint16_t>> Entries::distinct_sids_by_reader() const {
  constexpr size_t kBitsetReaders = 256;  // 8 KiB each
  const RecordBlocks& records = storage_->records;
  const size_t readers = storage_->readers.size();
  std::vector<std::vector<uint16_t>> sids(readers);
  if (readers <= kBitsetReaders) {
    std::vector<uint64_t> listed(readers << 10, 0);
    records.for_each([&](uint16_t sid, size_t reader, uint16_t) {
      uint64_t& word = listed[reader << 10 | sid >> 6];
      const uint64_t bit = uint64_t{1} << (sid & 63);
      if (word & bit) return;
      word |= bit;
      sids[reader].push_back(sid);
    });
    return sids;
  }
  std::vector<size_t> bucket_start(readers + 1, 0);
  records.for_each(
      [&](uint16_t, size_t reader, uint16_t) { ++bucket_start[reader + 1]; });
  for (size_t r = 0; r < readers; ++r) {
    bucket_start[r + 1] += bucket_start[r];
  }
  std::vector<uint16_t> bucketed(records.size());
  std::vector<size_t> bucket_end(bucket_start.begin(), bucket_start.end() - 1);
  records.for_each([&](uint16_t sid, size_t reader, uint16_t) {
    bucketed[bucket_end[reader]++] = sid;
  });
  std::vector<size_t> listed_for(1 << 16, 0);  // reader index + 1
  for (size_t r = 0; r < readers; ++r) {
    for (size_t i = bucket_start[r]; i < bucket_start[r + 1]; ++i) {
      const uint16_t sid = bucketed[i];
      if (listed_for[sid] == r + 1) continue;
      listed_for[sid] = r + 1;
      sids[r].push_back(sid);
    }
  }
  return sids;
}

// Counts each wanted pair's CAIDs in one table keyed by pair and CAID; a
// page names few SIDs that several channels share, so few entries count.
PairCaids Entries::most_asked_caids(const SidSet& sids) const {
  CaidCounts counts;
  storage_->records.for_each([&](uint16_t sid, size_t reader, uint16_t caid) {
    if (sids[sid]) counts.add(caid_key(pair_key(reader, sid), caid));
  });
  return core::most_asked_caids(counts);
}

}  // namespace core
