// SPDX-License-Identifier: MIT
// TimedReading: the timeline of the answers' scanners, folded in the log's
// order.

#include "log/answer_scanner.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/text.h"
#include "processing.h"

namespace core {

void TimedReading::hand_on() {
  for (AnswerScanner& scanner : scanners_) {
    for (PieceTimeline& piece : scanner.timed_counts().take_pieces()) {
      handed_on_.push_back({std::move(piece), &scanner});
    }
  }
  std::sort(handed_on_.begin(), handed_on_.end(),
            [](const Timed& a, const Timed& b) {
              return a.piece.place < b.piece.place;
            });
}

void TimedReading::fold_handed_on() {
  for (const Timed& timed : handed_on_) {
    timeline_.fold(timed.piece, timed.scanner);
  }
  handed_on_.clear();
}

void TimedReading::finish() {
  hand_on();
  fold_handed_on();
  // Every scanner's bins are whole numbers of the widest's.
  uint32_t width = 1;
  for (AnswerScanner& scanner : scanners_) {
    width = std::max(width, scanner.timed_counts().bin_minutes());
  }
  for (AnswerScanner& scanner : scanners_) {
    timeline_.add(scanner.timed_counts(), width, &scanner);
  }
}

}  // namespace core
