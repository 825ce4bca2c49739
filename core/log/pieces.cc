// SPDX-License-Identifier: MIT
// Reads and pieces of a log.

#include "log/pieces.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/input_file.h"

namespace core {

// Cuts log text at line ends so that a scanner gets whole lines: one function sizes the next piece
// of text in memory, another reads a file or standard input and passes on complete lines. Both
// rest on a backward search for the last CR or LF, whose 0 means no line ends yet.
size_t complete_lines_length(std::string_view text) {
  for (size_t i = text.size(); i > 0; --i) {
    if (text[i - 1] == '\n' || text[i - 1] == '\r') return i;
  }
  return 0;
}

size_t piece_length(std::string_view text, size_t piece_size) {
  if (text.size() <= piece_size) return text.size();
  const size_t complete = complete_lines_length(text.substr(0, piece_size));
  if (complete > 0) return complete;
  // No line end lies before piece_size, so the search starts there and the piece outgrows it to
  // keep its line whole.
  const size_t end = text.find_first_of("\r\n", piece_size);
  return end == std::string_view::npos ? text.size() : end + 1;
}

void stream_log(const std::optional<std::string>& path,
                const std::function<void(std::string_view)>& scan,
                size_t read_size) {
  InputFile file = path ? InputFile(*path) : InputFile::standard_input();
  std::vector<char> buffer(read_size);
  size_t filled = 0;  // bytes in "buffer"; none of them ends a line
  for (;;) {
    // With read_size 8 and 5 bytes held, 3 free is under 4, so the buffer doubles to 16.
    if (buffer.size() - filled < std::max<size_t>(read_size / 2, 1)) {
      buffer.resize(buffer.size() * 2);  // a line longer than the buffer
    }
    const size_t n = file.read(buffer.data() + filled, buffer.size() - filled);
    if (n == 0) break;
    // Only the new bytes are searched, so a long line is not rescanned at each read.
    const size_t complete = complete_lines_length({buffer.data() + filled, n});
    if (complete == 0) {
      filled += n;
      continue;
    }
    scan({buffer.data(), filled + complete});
    // Overwrites what scan was just given, so scan must not keep views into it.
    std::memmove(buffer.data(), buffer.data() + filled + complete,
                 n - complete);
    filled = n - complete;
  }
  // The last line may lack an end; this text is empty when nothing is left over.
  scan({buffer.data(), filled});
}

}  // namespace core
