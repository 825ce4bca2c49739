// SPDX-License-Identifier: MIT
// Fuzzes the log scanner on in-memory text with every line pass and small
// pieces, and holds it against its definition, the reference scan.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "log/line_pass.h"
#include "log/pieces.h"
#include "log/reference_scan.h"
#include "log/scan.h"
#include "processing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the piece size, small enough that the input
  // crosses pieces at every offset the fuzzer tries.
  const size_t piece_size = 1 + data[0] % 128;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1,
                              size - 1);
  for (const bool dreambox_mode : {false, true}) {
    const core::ReferenceScan expected =
        core::reference_scan(text, dreambox_mode);
    // Every line pass this machine has, the plain one included, with the
    // small pieces and the usual ones.
    for (const core::LinePassVariant& variant : core::line_pass_variants()) {
      for (const size_t pieces : {piece_size, core::kPieceSize}) {
        const core::LogScan scan = core::scan_log_text_with(
            text, dreambox_mode,
            /*with_ca_entries=*/true, variant.pass, pieces);
        if (!(core::reference_form(scan) == expected)) std::abort();
      }
    }
  }
  return 0;
}
