// SPDX-License-Identifier: MIT
// The compact store of a log's SID sightings.

#include "processing.h"

namespace core {

std::string sid_hex(uint16_t sid) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[sid >> 12], kDigits[(sid >> 8) & 0xF],
          kDigits[(sid >> 4) & 0xF], kDigits[sid & 0xF]};
}

void Entries::add(uint16_t sid, std::string_view reader) {
  if (readers_.empty() || readers_[last_reader_] != reader) {
    auto it = reader_index_.find(reader);
    if (it == reader_index_.end()) {
      const auto index = static_cast<uint32_t>(readers_.size());
      readers_.emplace_back(reader);
      it = reader_index_.emplace(readers_.back(), index).first;
    }
    last_reader_ = it->second;
  }
  records_.push_back({sid, last_reader_});
}

LogEntry Entries::operator[](size_t i) const {
  return {sid_hex(records_[i].sid), readers_[records_[i].reader]};
}

}  // namespace core
