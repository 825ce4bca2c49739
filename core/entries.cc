// SPDX-License-Identifier: MIT
// The compact store of a log's SID sightings.

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform.h"
#include "processing.h"

namespace core {

namespace {

// A distinct pair of a SID and a reader's index, which a log has a few
// thousand of however many lines it has.
struct Pair {
  uint16_t sid;
  uint32_t reader_index;
};

// A record is the number of its pair among a log's distinct pairs, in the
// order of their first sighting: two bytes a line. Past 65536 pairs, which
// only a very busy server reaches, every record gets two more bytes, kept
// apart so that the first two stay where they are.
using Half = uint16_t;

// The pairs of a log, numbered as they first come.
class PairCodes {
 public:
  PairCodes() : slots_(size_t{1} << kInitialSlotBits) {}

  // The number of the pair, which is added when it is new.
  uint32_t code_of(uint16_t sid, uint32_t reader_index) {
    const uint64_t key = (uint64_t{reader_index} << 16 | sid) + 1;
    const size_t i = slot_of(key);
    // Nearly every line's pair is in the first slot it may take.
    if (slots_[i].key == key) return slots_[i].code;
    return code_after(i, key);
  }

  // In the order of their first sighting.
  const std::vector<Pair>& pairs() const { return pairs_; }

 private:
  static constexpr int kInitialSlotBits = 12;
  struct Slot {
    uint64_t key;  // the reader index and the SID, plus one; 0 when empty
    uint32_t code;
  };

  // code_of where slot "i" holds some other pair or none.
  [[gnu::noinline]] uint32_t code_after(size_t i, uint64_t key) {
    for (; slots_[i].key != 0; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i].key == key) return slots_[i].code;
    }
    const auto sid = static_cast<uint16_t>((key - 1) & 0xFFFF);
    const auto reader_index = static_cast<uint32_t>((key - 1) >> 16);
    const auto code = static_cast<uint32_t>(pairs_.size());
    pairs_.push_back({sid, reader_index});
    slots_[i] = {key, code};
    // Half full at most, so that a search ends soon.
    if (2 * pairs_.size() > slots_.size()) grow();
    return code;
  }

  size_t slot_of(uint64_t key) const {
    return (key * 0x9E3779B97F4A7C15u) >> (64 - slot_bits_);
  }

  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.size() * 2, Slot{0, 0});
    ++slot_bits_;
    for (const Slot& slot : old) {
      if (slot.key == 0) continue;
      size_t i = slot_of(slot.key);
      while (slots_[i].key != 0) i = (i + 1) & (slots_.size() - 1);
      slots_[i] = slot;
    }
  }

  std::vector<Slot> slots_;
  int slot_bits_ = kInitialSlotBits;
  std::vector<Pair> pairs_;
};

// Records in blocks of a huge page each, so that a big log takes one page
// fault per block instead of one per 4 KiB, and nothing is copied as it
// grows.
class RecordBlocks {
 public:
  void push_back(uint32_t code) {
    if (next_ == block_end_) add_block();
    if (code > 0xFFFF) {
      if (high_halves_.empty()) add_high_halves();
      high_halves_.back()[next_ - low_halves_.back().get()] =
          static_cast<Half>(code >> 16);
    }
    *next_++ = static_cast<Half>(code);
  }
  // push_back of the code of each sighting, in a loop that keeps its
  // place in registers.
  void append(std::span<const Entries::Sighting> sightings, PairCodes& codes) {
    Half* next = next_;
    for (const Entries::Sighting& sighting : sightings) {
      const uint32_t code = codes.code_of(sighting.sid, sighting.reader_index);
      if (next == block_end_ || code > 0xFFFF) [[unlikely]] {
        next_ = next;
        push_back(code);
        next = next_;
        continue;
      }
      *next++ = static_cast<Half>(code);
    }
    next_ = next;
  }
  size_t size() const {
    return low_halves_.empty() ? 0
                               : (low_halves_.size() - 1) * kBlockRecords +
                                     (next_ - low_halves_.back().get());
  }
  uint32_t code(size_t i) const {
    const size_t block = i / kBlockRecords;
    const size_t at = i % kBlockRecords;
    const uint32_t low = low_halves_[block][at];
    if (high_halves_.empty()) return low;
    return low | uint32_t{high_halves_[block][at]} << 16;
  }

 private:
  static constexpr size_t kBlockBytes = size_t{2} << 20;
  static constexpr size_t kBlockRecords = kBlockBytes / sizeof(Half);
  struct FreeBlock {
    void operator()(Half* block) const { std::free(block); }
  };
  using Block = std::unique_ptr<Half[], FreeBlock>;

  Block new_block() const {
    void* block = std::aligned_alloc(kBlockBytes, kBlockBytes);
    if (block == nullptr) throw std::bad_alloc();
    // A small log stays on ordinary pages.
    if (!low_halves_.empty()) advise_huge_pages(block, kBlockBytes);
    return Block(static_cast<Half*>(block));
  }

  // High halves are zero until written, so that a record whose number fits
  // 16 bits need not write one.
  Block new_high_half() const {
    Block block = new_block();
    std::fill_n(block.get(), kBlockRecords, Half{0});
    return block;
  }

  void add_block() {
    if (!high_halves_.empty()) high_halves_.push_back(new_high_half());
    low_halves_.push_back(new_block());
    next_ = low_halves_.back().get();
    block_end_ = next_ + kBlockRecords;
  }

  void add_high_halves() {
    for (size_t i = 0; i < low_halves_.size(); ++i) {
      high_halves_.push_back(new_high_half());
    }
  }

  std::vector<Block> low_halves_;
  std::vector<Block> high_halves_;  // none until a pair number needs them
  Half* next_ = nullptr;  // where the next record goes in the last block
  Half* block_end_ = nullptr;
};

struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const {
    return std::hash<std::string_view>{}(s);
  }
};

// A cheap hash of a reader name for the cache in front of the full lookup:
// its length and its two ends tell a server's few readers apart.
size_t cache_slot(std::string_view reader) {
  if (reader.empty()) return 0;
  const auto first = static_cast<unsigned char>(reader.front());
  const auto last = static_cast<unsigned char>(reader.back());
  return (reader.size() * 31 + first * 7 + last) % 256;
}

}  // namespace

struct Entries::Storage {
  // The index of "reader" among the distinct names, added when it is new.
  uint32_t reader_index_of(std::string_view reader) {
    uint32_t& cached = reader_index_cache[cache_slot(reader)];
    if (cached < readers.size() && readers[cached] == reader) return cached;
    auto it = reader_indexes.find(reader);
    if (it == reader_indexes.end()) {
      it = reader_indexes.emplace(reader, static_cast<uint32_t>(readers.size()))
               .first;
      readers.push_back(it->first);
    }
    cached = it->second;
    return cached;
  }

  void add(uint16_t sid, uint32_t reader_index) {
    records.push_back(pair_codes.code_of(sid, reader_index));
  }
  const Pair& pair(size_t i) const {
    return pair_codes.pairs()[records.code(i)];
  }

  RecordBlocks records;
  PairCodes pair_codes;
  std::vector<std::string> readers;
  std::unordered_map<std::string, uint32_t, NameHash, std::equal_to<>>
      reader_indexes;
  // Reader indexes by cache_slot of the name, tried before the map: most
  // lines name one of a handful of readers.
  std::array<uint32_t, 256> reader_index_cache{};
};

std::string sid_hex(uint16_t sid) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[sid >> 12], kDigits[(sid >> 8) & 0xF],
          kDigits[(sid >> 4) & 0xF], kDigits[sid & 0xF]};
}

Entries::Entries() : storage_(std::make_unique<Storage>()) {}
Entries::~Entries() = default;
Entries::Entries(Entries&&) noexcept = default;
Entries& Entries::operator=(Entries&&) noexcept = default;

void Entries::add(uint16_t sid, std::string_view reader) {
  storage_->add(sid, reader_index_of(reader));
}

void Entries::add(std::span<const Sighting> sightings) {
  storage_->records.append(sightings, storage_->pair_codes);
}

uint32_t Entries::reader_index_of(std::string_view reader) {
  return storage_->reader_index_of(reader);
}

size_t Entries::size() const { return storage_->records.size(); }

LogEntry Entries::operator[](size_t i) const {
  return {sid_hex(sid(i)), storage_->readers[reader_index(i)]};
}

uint16_t Entries::sid(size_t i) const { return storage_->pair(i).sid; }

uint32_t Entries::reader_index(size_t i) const {
  return storage_->pair(i).reader_index;
}

const std::vector<std::string>& Entries::readers() const {
  return storage_->readers;
}

// Linear in the number of distinct pairs, which are kept in the order the
// lists need.
std::vector<std::vector<uint16_t>> Entries::distinct_sids_by_reader() const {
  std::vector<std::vector<uint16_t>> sids(storage_->readers.size());
  for (const Pair& pair : storage_->pair_codes.pairs()) {
    sids[pair.reader_index].push_back(pair.sid);
  }
  return sids;
}

}  // namespace core
