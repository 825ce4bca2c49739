// SPDX-License-Identifier: MIT
// The answer scan's counts: the tally of one (reader, SID) pair, and the
// open-addressing table that finds each pair's tally in one probe.
//
// Memory per pair is the point: a log can hold millions of pairs. A tally
// is 44 bytes, its key and counts together, kept in blocks that are never
// moved, so that growing costs no copy and leaves no room unused but the
// last block's; a slot is 8 bytes, at most 7 in 8 slots in use, so 9 to 18
// bytes a pair; the stamps of the pairs' first answers cost a run per piece
// that made a pair, not a field per pair. At most 62 bytes a pair. The
// merge needs the tallies alone, in order: it drops the slots first and
// each block once it has passed it, so that the pairs' memory moves from
// the scan's tables to the answers without being held twice.

#ifndef PELMORA_CORE_LOG_PAIR_TABLE_H_
#define PELMORA_CORE_LOG_PAIR_TABLE_H_

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include <sys/mman.h>

#include "base/bits.h"
#include "log/answer.h"
#include "processing.h"

namespace core {

// Answers by status, each count stopping at the largest Count, and the
// found answers' times.
template <typename Count>
struct StatusCounts {
  std::array<Count, 6> by_status{};  // in the order of AnswerStatus
  uint32_t found_ms_max = 0;
  // The found answers' total time, as bytes so that a pair's tally needs
  // no 8-byte alignment; read and written as one word all the same.
  std::array<char, 8> found_ms_total_bytes{};

  uint64_t found_ms_total() const {
    uint64_t total;
    std::memcpy(&total, found_ms_total_bytes.data(), sizeof total);
    return total;
  }
  void set_found_ms_total(uint64_t total) {
    std::memcpy(found_ms_total_bytes.data(), &total, sizeof total);
  }

  void count(AnswerStatus status, uint32_t ms) {
    Count& n = by_status[static_cast<size_t>(status)];
    n += n != std::numeric_limits<Count>::max();
    // Without a branch on the status, which is random from line to line.
    const uint32_t found_ms = status == AnswerStatus::kFound ? ms : 0;
    set_found_ms_total(saturating_add<uint64_t>(found_ms_total(), found_ms));
    found_ms_max = std::max(found_ms_max, found_ms);
  }

  void add(const StatusCounts& other) {
    for (size_t i = 0; i < by_status.size(); ++i) {
      by_status[i] = saturating_add(by_status[i], other.by_status[i]);
    }
    set_found_ms_total(
        saturating_add(found_ms_total(), other.found_ms_total()));
    found_ms_max = std::max(found_ms_max, other.found_ms_max);
  }

  // The same counts as "Other"s, each stopping at the largest it can hold.
  template <typename Other>
  StatusCounts<Other> as() const {
    StatusCounts<Other> other;
    for (size_t i = 0; i < by_status.size(); ++i) {
      other.by_status[i] = static_cast<Other>(
          std::min<uint64_t>(by_status[i], std::numeric_limits<Other>::max()));
    }
    other.found_ms_max = found_ms_max;
    other.found_ms_total_bytes = found_ms_total_bytes;
    return other;
  }

  // The counts, "Wide" wide, "answers" stopping at its largest value too.
  template <typename Wide = Count>
  BasicAnswerCounts<Wide> counts() const {
    BasicAnswerCounts<Wide> c;
    c.found = by_status[static_cast<size_t>(AnswerStatus::kFound)];
    c.cache = by_status[static_cast<size_t>(AnswerStatus::kCache)];
    c.not_found = by_status[static_cast<size_t>(AnswerStatus::kNotFound)];
    c.timeout = by_status[static_cast<size_t>(AnswerStatus::kTimeout)];
    c.rejected = by_status[static_cast<size_t>(AnswerStatus::kRejected)];
    c.other = by_status[static_cast<size_t>(AnswerStatus::kOther)];
    for (const Wide n : by_status) {
      c.answers = saturating_add(c.answers, n);
    }
    c.found_ms_total = found_ms_total();
    c.found_ms_max = found_ms_max;
    return c;
  }
};

// The whole log's answers.
using TotalTally = StatusCounts<uint64_t>;

// One (reader, SID) pair's answers while the log is read, each count
// stopping at 4,294,967,295 (the pair would need some 600 GB of log).
struct Tally : StatusCounts<uint32_t> {
  uint32_t reader = 0;
  uint16_t sid = 0;
  bool served = false;  // see SidAnswers

  // Adds the counts of "other", the same pair's from another scanner.
  void add(const Tally& other) {
    StatusCounts::add(other);
    served = served || other.served;
  }
};
static_assert(sizeof(Tally) == 44 && alignof(Tally) == 4);

// The tally of each (reader, SID) pair, in order of first answer, found by
// an open-addressing table of small slots, so that an answer costs one
// probe and the memory it touches stays in the cache; the readers' own
// counts are their SIDs' summed at the end.
//
// A slot holds the tally's index and a fingerprint of its key, whose
// match is confirmed on the tally: a lookup reads the slot and then the
// tally, which the answer counts into next anyway. So that the two reads
// need not wait on memory, candidate() finds the tally a slot names
// before the lookup, to be asked for early.
class PairTable {
 public:
  static constexpr uint32_t kNoCandidate = std::numeric_limits<uint32_t>::max();

  PairTable() : slots_(kFirstSlots) {}

  // The index of the tally of "reader" and "sid", made when it is new with
  // "stamp" (at least that of the last pair made) as its first answer's.
  uint32_t index_of(uint32_t reader, uint16_t sid, uint64_t stamp) {
    const uint64_t hash = hash_of(reader, sid);
    const uint32_t fingerprint = fingerprint_of(hash);
    for (size_t i = slot_of(hash);; i = (i + 1) & (slots_.size() - 1)) {
      Slot& slot = slots_[i];
      if (slot.index_plus_one == 0) return add(reader, sid, stamp, slot, hash);
      if (slot.fingerprint == fingerprint &&
          holds(slot.index_plus_one - 1, reader, sid)) {
        return slot.index_plus_one - 1;
      }
    }
  }

  // The index of the tally the pair's first slot names, kNoCandidate when
  // it is empty: the pair's when its key matches, as it mostly does.
  uint32_t candidate(uint32_t reader, uint16_t sid) const {
    const uint64_t hash = hash_of(reader, sid);
    const uint32_t fingerprint = fingerprint_of(hash);
    for (size_t i = slot_of(hash);; i = (i + 1) & (slots_.size() - 1)) {
      const Slot& slot = slots_[i];
      if (slot.index_plus_one == 0) return kNoCandidate;
      if (slot.fingerprint == fingerprint) return slot.index_plus_one - 1;
    }
  }

  // The fingerprint a slot keeps of the pair's key: the high half of its
  // hash, whose top bits place the slot, so that two keys alike in it
  // start at one slot and meet in one probe run.
  static uint32_t fingerprint_of(uint32_t reader, uint16_t sid) {
    return fingerprint_of(hash_of(reader, sid));
  }

  // Whether the tally at "index" is that of "reader" and "sid".
  bool holds(uint32_t index, uint32_t reader, uint16_t sid) const {
    const Tally& t = tally(index);
    return t.reader == reader && t.sid == sid;
  }

  Tally& tally(uint32_t index) {
    return blocks_[index >> kBlockBits][index & (kBlockSize - 1)];
  }
  const Tally& tally(uint32_t index) const {
    return blocks_[index >> kBlockBits][index & (kBlockSize - 1)];
  }
  uint32_t size() const { return size_; }

  // The stamp of the first answer of the tally at "index".
  uint64_t stamp_of(uint32_t index) const {
    const auto run = std::upper_bound(
        stamp_runs_.begin(), stamp_runs_.end(), index,
        [](uint32_t i, const StampRun& r) { return i < r.first_index; });
    return std::prev(run)->stamp;
  }

  // Asks for the memory a lookup of the pair will read first.
  void prefetch_slot(uint32_t reader, uint16_t sid) const {
    __builtin_prefetch(&slots_[slot_of(hash_of(reader, sid))]);
  }
  void prefetch_tally(uint32_t index) const {
    __builtin_prefetch(&tally(index), 1);
  }

  // Frees the slots: from then on the tallies are read by index alone, and
  // no pair can be looked up or added.
  void drop_slots() { std::vector<Slot>().swap(slots_); }

  // Frees the block that ends just before "index", if one does: the
  // tallies before "index" are never read again.
  void drop_block_before(uint32_t index) {
    if (index != 0 && index % kBlockSize == 0) {
      blocks_[(index >> kBlockBits) - 1].reset();
    }
  }

  // Calls visit(tally, stamp) for each pair in order of first answer,
  // emptying the table as it goes.
  template <typename Visit>
  void drain(Visit visit) {
    drop_slots();
    for (size_t r = 0; r < stamp_runs_.size(); ++r) {
      const uint32_t end =
          r + 1 < stamp_runs_.size() ? stamp_runs_[r + 1].first_index : size_;
      for (uint32_t i = stamp_runs_[r].first_index; i < end; ++i) {
        visit(tally(i), stamp_runs_[r].stamp);
        drop_block_before(i + 1);
      }
    }
    *this = PairTable();
  }

 private:
  struct Slot {
    uint32_t index_plus_one = 0;  // 0 for an empty slot
    uint32_t fingerprint = 0;
  };
  // The pairs made from "first_index" on, up to the next run's, have the
  // stamp "stamp".
  struct StampRun {
    uint64_t stamp;
    uint32_t first_index;
  };
  static constexpr size_t kFirstSlots = 1024;
  static constexpr int kBlockBits = 12;
  static constexpr uint32_t kBlockSize = uint32_t{1} << kBlockBits;

  static uint64_t hash_of(uint32_t reader, uint16_t sid) {
    return (uint64_t{reader} << 16 | sid) * 0x9E3779B97F4A7C15u;
  }

  static uint32_t fingerprint_of(uint64_t hash) {
    return static_cast<uint32_t>(hash >> 32);
  }

  size_t slot_of(uint64_t hash) const {
    return static_cast<size_t>(hash >> (64 - std::countr_zero(slots_.size())));
  }

  uint32_t add(uint32_t reader, uint16_t sid, uint64_t stamp, Slot& slot,
               uint64_t hash) {
    const uint32_t index = size_;
    if (8 * (size_t{index} + 1) > 7 * slots_.size()) {
      grow();
      return index_of(reader, sid, stamp);
    }
    slot = {index + 1, fingerprint_of(hash)};
    if (index % kBlockSize == 0) blocks_.push_back(new_block());
    ++size_;
    Tally& added = tally(index);
    added.reader = reader;
    added.sid = sid;
    if (stamp_runs_.empty() || stamp_runs_.back().stamp != stamp) {
      stamp_runs_.push_back({stamp, index});
    }
    return index;
  }

  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const Slot& slot : old) {
      if (slot.index_plus_one == 0) continue;
      const Tally& moved = tally(slot.index_plus_one - 1);
      size_t i = slot_of(hash_of(moved.reader, moved.sid));
      while (slots_[i].index_plus_one != 0) i = (i + 1) & (slots_.size() - 1);
      slots_[i] = slot;
    }
  }

  // A block is mapped from the system, not taken from the heap, so that
  // one the merge drops goes back at once: freed heap memory would stay
  // the process's, beside the answers made from it.
  struct Unmap {
    void operator()(Tally* block) const {
      munmap(block, kBlockSize * sizeof(Tally));
    }
  };
  using Block = std::unique_ptr<Tally[], Unmap>;
  static_assert(std::is_trivially_destructible_v<Tally>);

  static Block new_block() {
    void* memory =
        mmap(nullptr, kBlockSize * sizeof(Tally), PROT_READ | PROT_WRITE,
             MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    Tally* block = static_cast<Tally*>(memory);
    std::uninitialized_value_construct_n(block, kBlockSize);
    return Block(block);
  }

  std::vector<Slot> slots_;
  // The tallies in order of first answer, kBlockSize a block.
  std::vector<Block> blocks_;
  uint32_t size_ = 0;
  std::vector<StampRun> stamp_runs_;
};

}  // namespace core

#endif  // PELMORA_CORE_LOG_PAIR_TABLE_H_
