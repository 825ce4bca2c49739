// SPDX-License-Identifier: MIT
// The first line of a file written for the card server.

#include "report/file_header.h"

#include <filesystem>

#include "base/text.h"
#include "processing.h"

namespace core {

// Builds the heading line of a generated file, passing the writer's and the sources' names through
// one_line but inserting the file name and the noun as given, so those two must already be free of
// line breaks.
std::string file_name(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

std::string one_line(std::string_view text) {
  std::string line;
  line.reserve(text.size());
  while (!text.empty()) {
    const size_t length = utf8_sequence_length(text);
    const CodePoint c = decode_utf8(text);
    const bool control = c.value < 0x20 || (c.value >= 0x7F && c.value <= 0x9F);
    if (length == 0 || control || c.value == 0x2028 || c.value == 0x2029) {
      line += '?';
      text.remove_prefix(length == 0 ? 1 : length);
      continue;
    }
    line.append(text.substr(0, length));
    text.remove_prefix(length);
  }
  return line;
}

std::string file_header(std::string_view file, std::string_view writer,
                        std::initializer_list<std::string_view> sources,
                        size_t count, std::string_view noun) {
  std::string header = "# ";
  header.append(file).append(" written by ").append(one_line(writer));
  const char* separator = " from ";
  for (std::string_view source : sources) {
    header.append(separator).append(one_line(source));
    separator = " and ";
  }
  header.append(": ").append(std::to_string(count)).append(" ").append(noun);
  // Zero takes the plural as well.
  if (count != 1) header += 's';
  return header;
}

}  // namespace core
