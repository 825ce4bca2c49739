// SPDX-License-Identifier: MIT
// The write side of Entries, which only the scanner and tests use, and a
// reader of one entry for tests.

#ifndef PELMORA_CORE_LOG_ENTRIES_H_
#define PELMORA_CORE_LOG_ENTRIES_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "processing.h"

namespace core {

class EntriesWriter {
 public:
  explicit EntriesWriter(Entries& entries) : entries_(entries) {}

  // A sighting in the compact form: the SID and the index of its reader,
  // which reader_index_of gave.
  // Eight bytes, the reader's index first.
  struct Sighting {
    uint32_t reader_index;
    uint16_t sid;
    uint16_t caid;  // 0 when the line's does not fit 16 bits
  };

  // The index of "reader" in readers(), where it is added when it is new.
  // Order: readers() lists names in the order of their first entry, so a
  // name asked for here must get an entry before any name asked for after
  // it; a name asked for and never given one breaks that order.
  uint32_t reader_index_of(std::string_view reader);

  // Appends "sightings" in order, in one call, which a log of millions of
  // lines notices.
  void add(std::span<const Sighting> sightings);

  // Appends a sighting of "sid" served by "reader", asked for under "caid".
  void add(uint16_t sid, std::string_view reader, uint16_t caid = 0);

 private:
  Entries& entries_;
};

// Entry "i" (below size()) as a text record.
LogEntry entry_at(const Entries& entries, size_t i);

}  // namespace core

#endif  // PELMORA_CORE_LOG_ENTRIES_H_
