// SPDX-License-Identifier: MIT
// How a scanner takes a log: streamed in reads, each cut into pieces of
// whole lines small enough that a piece's marked lines stay in the cache.

#ifndef PELMORA_CORE_LOG_LOG_READER_H_
#define PELMORA_CORE_LOG_LOG_READER_H_

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/input_file.h"

namespace core {

inline constexpr size_t kPieceSize = 1 << 16;
inline constexpr size_t kReadSize = 1 << 20;

// Past this length a line that has not ended yet keeps only what a reading
// of it can use, so that a log ending in a run of NUL bytes (as a crash can
// leave) costs no memory for it.
inline constexpr size_t kLongLine = size_t{1} << 20;
inline constexpr size_t kLineContext = 8;

// How many bytes at the start of "line", a line that has not ended yet, no
// reading of it can use: those before its first "(", before the character
// ahead of its first "by", and at least kLineContext bytes before its end,
// up to a character's start. A SID group starts with "(" and a reader's
// name follows "by" and ends before a "(": no match can start in them, none
// that starts later reaches back into them, and the character ahead of a
// later "by", which its word boundary looks at, stays whole.
size_t unreadable_start_length(std::string_view line);

// The end of the last complete line in "text", or 0 when there is none.
size_t complete_lines_length(std::string_view text);

// The length of the complete lines in the first "piece_size" bytes of
// "text", or of its first line when that is longer.
size_t piece_length(std::string_view text, size_t piece_size);

// Calls "scan" with each piece of "text" in order. A piece that would not
// move the scan on is a fault of the code, thrown as std::logic_error
// rather than looped on for ever.
template <typename Scan>
void for_each_piece(std::string_view text, size_t piece_size, Scan scan) {
  while (!text.empty()) {
    const size_t piece = piece_length(text, piece_size);
    if (piece == 0 || piece > text.size()) {
      throw std::logic_error("log scan: a piece that does not move on");
    }
    scan(text.substr(0, piece));
    text.remove_prefix(piece);
  }
}

// The lines of the log at "path" (standard input when std::nullopt), a
// read of "read_size" bytes' complete lines at a time and the rest last,
// never holding the whole log. The reads go into three buffers in turn, so
// that the two runs next() gave before stay readable while it reads more:
// other threads may pass over one and scan the other while it reads.
// Throws Failure as scan_log.
class LogReader {
 public:
  LogReader(const std::optional<std::string>& path, size_t read_size);

  // The next run of whole lines, then what follows the last line end (which
  // may be nothing), then std::nullopt. The two runs before stay valid until
  // the next call after this one.
  std::optional<std::string_view> next();

  // A read of the next run that several threads share, of a regular file:
  // the room its bytes go to and where in the file they start. Threads
  // fill parts of it at once with read_at(); finish_shared_read() then
  // gives the run. Where the log is no regular file, or it has ended,
  // there is none and next() reads.
  struct Room {
    char* data;
    size_t size;
    uint64_t offset;
  };
  std::optional<Room> begin_shared_read();
  size_t read_at(char* data, size_t size, uint64_t offset) const {
    return file_.read_at(data, size, offset);
  }
  // The run next() would give, once the first "filled" bytes of the room
  // are read (all of them, or fewer where the file ended).
  std::optional<std::string_view> finish_shared_read(size_t filled);

  // Frees the runs' room, once the log has ended and no run it gave is read
  // any more, so that what comes after the reading (the answers' merge)
  // does not hold it too.
  void release_runs();

  // Whether the log was cut while it was read (InputFile::shrank).
  bool shrank() const { return file_.shrank(); }

 private:
  // Grows "buffer", which holds "filled" bytes, when a read would have less
  // than half a read's room.
  void make_room(std::vector<char>& buffer, size_t filled) const;
  // Puts the line the last run cut at the start of the next buffer, which
  // has room for a read; returns the bytes it holds.
  size_t start_run();
  // Reads into the next buffer, which holds "filled" bytes of a cut line,
  // until a line ends or the file does; "first" is a read already made
  // after them, when there is one.
  std::optional<std::string_view> read_run(size_t filled,
                                           std::optional<size_t> first);

  InputFile file_;
  const size_t read_size_;
  static constexpr size_t kBuffers = 3;
  std::vector<char> buffers_[kBuffers];
  size_t next_buffer_ = 0;  // the one the next run goes to
  // The start of a line that the last read cut, in the last run's buffer.
  std::string_view cut_line_;
  bool ended_ = false;
  // A line that has not ended yet and holds what its reading may use, so
  // that none of it is dropped.
  bool line_kept_whole_ = false;
  size_t shared_read_start_ = 0;  // the cut line's bytes before the room
};

}  // namespace core

#endif  // PELMORA_CORE_LOG_LOG_READER_H_
