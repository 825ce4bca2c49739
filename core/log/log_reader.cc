// SPDX-License-Identifier: MIT
// Reads and pieces of a log.

#include "log/log_reader.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "base/text.h"

namespace core {

// The cut starts 8 bytes before the line's end and only moves back; a find that fails gives npos,
// which the minimum ignores. With 100 bytes, "by" at 40 and "(" at 60, it goes 92, 60, 39.
size_t unreadable_start_length(std::string_view line) {
  if (line.size() <= kLineContext) return 0;
  size_t end = line.size() - kLineContext;
  end = std::min(end, line.find('('));
  if (const size_t by = line.find("by"); by != std::string_view::npos) {
    end = std::min(end, by == 0 ? 0 : by - 1);
  }
  while (end > 0 && is_continuation(line[end])) --end;
  return end;
}

size_t complete_lines_length(std::string_view text) {
  // "i" is one past the byte looked at, so the length returned includes the line end and the
  // countdown stops at 0 without wrapping.
  for (size_t i = text.size(); i > 0; --i) {
    if (text[i - 1] == '\n' || text[i - 1] == '\r') return i;
  }
  return 0;
}

size_t piece_length(std::string_view text, size_t piece_size) {
  if (text.size() <= piece_size) return text.size();
  const size_t complete = complete_lines_length(text.substr(0, piece_size));
  if (complete > 0) return complete;
  // The first "piece_size" bytes hold no line end, so the search can start after them.
  const size_t end = text.find_first_of("\r\n", piece_size);
  return end == std::string_view::npos ? text.size() : end + 1;
}

LogReader::LogReader(const std::optional<std::string>& path, size_t read_size)
    : file_(path ? InputFile(*path) : InputFile::standard_input()),
      read_size_(read_size) {}

void LogReader::make_room(std::vector<char>& buffer, size_t filled) const {
  if (buffer.size() - filled < std::max<size_t>(read_size_ / 2, 1)) {
    buffer.resize(buffer.size() * 2);  // a line longer than the buffer
  }
}

size_t LogReader::start_run() {
  std::vector<char>& buffer = buffers_[next_buffer_];
  const size_t filled = cut_line_.size();  // none of them ends a line
  const size_t room = std::max(read_size_, filled);
  if (buffer.size() < room) buffer.resize(room);
  // The cut line lies in the previous run's buffer, never in this one, so neither the resize nor
  // the copy disturbs it.
  if (filled > 0) std::memcpy(buffer.data(), cut_line_.data(), filled);
  make_room(buffer, filled);
  return filled;
}

std::optional<std::string_view> LogReader::next() {
  if (ended_) return std::nullopt;
  return read_run(start_run(), std::nullopt);
}

void LogReader::release_runs() {
  // Swapping with an empty vector gives the memory back, which clear() would not.
  for (std::vector<char>& buffer : buffers_) std::vector<char>().swap(buffer);
  cut_line_ = {};
}

std::optional<LogReader::Room> LogReader::begin_shared_read() {
  if (ended_) return std::nullopt;
  // Asked before start_run(), so that a refusal leaves the buffers as they were for next().
  const std::optional<uint64_t> position = file_.position();
  if (!position) return std::nullopt;
  shared_read_start_ = start_run();
  std::vector<char>& buffer = buffers_[next_buffer_];
  return Room{buffer.data() + shared_read_start_,
              buffer.size() - shared_read_start_, *position};
}

std::optional<std::string_view> LogReader::finish_shared_read(size_t filled) {
  file_.skip(filled);
  // Nothing read is the file's end, which a read of its own tells, with
  // whether the file shrank.
  return read_run(shared_read_start_,
                  filled > 0 ? std::optional<size_t>(filled) : std::nullopt);
}

std::optional<std::string_view> LogReader::read_run(
    size_t filled, std::optional<size_t> first) {
  std::vector<char>& buffer = buffers_[next_buffer_];
  for (;;) {
    make_room(buffer, filled);
    // "first" counts for one round only; the exchange empties it, and later rounds read the file.
    const size_t n =
        first ? *std::exchange(first, std::nullopt)
              : file_.read(buffer.data() + filled, buffer.size() - filled);
    if (n == 0) {
      ended_ = true;
      return std::string_view(buffer.data(), filled);
    }
    // Only the new bytes are searched, since the "filled" ones before them hold no line end.
    const size_t complete = complete_lines_length({buffer.data() + filled, n});
    if (complete == 0) {
      filled += n;
      if (filled > kLongLine && !line_kept_whole_) {
        // A run of 1,100,000 NUL bytes shrinks to its last 8 here, and reading goes on behind
        // them. With a "(" at 5,000, everything from there stays, and the flag stops further cuts
        // until a line ends.
        const size_t unread = unreadable_start_length({buffer.data(), filled});
        std::memmove(buffer.data(), buffer.data() + unread, filled - unread);
        filled -= unread;
        // What is left past the context is the start of a match.
        line_kept_whole_ = filled > 2 * kLineContext;
      }
      continue;
    }
    line_kept_whole_ = false;
    cut_line_ =
        std::string_view(buffer.data() + filled + complete, n - complete);
    // The buffer moves on only after a finished run, which leaves this run and the one before it
    // untouched by the next read.
    next_buffer_ = (next_buffer_ + 1) % kBuffers;
    return std::string_view(buffer.data(), filled + complete);
  }
}

}  // namespace core
