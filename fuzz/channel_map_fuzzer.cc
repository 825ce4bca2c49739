// SPDX-License-Identifier: MIT
// Fuzzes the page reader on in-memory pages. Besides not crashing, every map
// it builds must hold keys without spaces and names without line breaks.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "processing.h"
#include "text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const core::SidMap sid_map = core::parse_html_text(
      std::string_view(reinterpret_cast<const char*>(data), size));
  for (const auto& [key, name] : sid_map) {
    if (key.empty() || key.find(' ') != std::string::npos) std::abort();
    if (!core::is_valid_utf8(key) || !core::is_valid_utf8(name)) std::abort();
    for (std::string_view rest = name; !rest.empty();) {
      const core::CodePoint c = core::decode_utf8(rest);
      if (core::is_line_break(c.value)) std::abort();
      rest.remove_prefix(c.length);
    }
  }
  return 0;
}
