// SPDX-License-Identifier: MIT
// The report's scan of a log on one thread or several (report_reading.h).

#include "log/report_reading.h"

namespace core {

ReportReading::ReportReading(size_t scanners, bool dreambox_mode,
                             bool with_ca_entries, LinePass pass,
                             size_t piece_size, bool with_caids)
    : index_in_(scanners) {
  for (size_t s = 0; s < scanners; ++s) {
    scanners_.emplace_back(dreambox_mode, with_ca_entries, pass, piece_size,
                           with_caids);
  }
}

void ReportReading::merge(const ReportPiece& piece) {
  merged_ = true;
  // The readers new to the scanner are new to the log, or met in a piece
  // before; they come in the order of their first sighting in the piece, so
  // that the log's readers keep the order of theirs.
  std::vector<uint32_t>& index_in = index_in_[piece.scanner];
  for (const std::string& name : piece.new_readers) {
    index_in.push_back(writer_.reader_index_of(name));
  }
  merged_sightings_.resize(piece.count);
  for (size_t i = 0; i < piece.count; ++i) {
    EntriesWriter::Sighting sighting = piece.sightings[i];
    sighting.reader_index = index_in[sighting.reader_index];
    merged_sightings_[i] = sighting;
  }
  writer_.add(merged_sightings_);
  for (const auto& [sid, entry] : piece.new_ca) {
    add_ca_entry_once(ca_by_sid_, sid, entry);
  }
}

LogScan ReportReading::take() {
  if (!merged_) return scanners_[0].take();
  return log_scan_of(std::move(entries_), ca_by_sid_);
}

}  // namespace core
