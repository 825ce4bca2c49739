// SPDX-License-Identifier: MIT
// An input file opened for one reading pass, with the core's failure texts.

#ifndef PELMORA_CORE_BASE_INPUT_FILE_H_
#define PELMORA_CORE_BASE_INPUT_FILE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace core {

// Opens "path" for reading; the file is closed when the object goes away,
// also when a read fails. Throws Failure(path) when "path" names no regular
// file, checked before opening so that a FIFO or a device is never opened;
// Failure("<path>: <reason>") when the open or a read fails.
class InputFile {
 public:
  explicit InputFile(const std::string& path);
  // The process's standard input, whatever it is (a pipe, a terminal, a
  // file); left open at the end. Failures read "standard input: <reason>".
  static InputFile standard_input();
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Reads up to "size" bytes into "buffer"; returns 0 only at the end.
  size_t read(char* buffer, size_t size);

  // The rest of the file.
  std::string read_all();

  // Where in a regular file the next read() starts; std::nullopt for any
  // other kind of file (a pipe, a terminal), which has no such place.
  std::optional<uint64_t> position() const;

  // Reads up to "size" bytes at "offset" of a regular file into "buffer",
  // fewer only at the file's end; reads may run at once on several
  // threads. The next read() starts where it would have.
  size_t read_at(char* buffer, size_t size, uint64_t offset) const;

  // Moves the next read() on by "size" bytes, which read_at() read.
  void skip(size_t size);

  // Whether the file, once read to its end, was shorter than what was read
  // of it: cut while it was read, as log rotation's copytruncate cuts it.
  bool shrank() const { return shrank_; }

 private:
  InputFile(std::string name, int fd, bool owns_fd)
      : path_(std::move(name)), fd_(fd), owns_fd_(owns_fd) {}
  [[noreturn]] void fail_with_errno() const;

  std::string path_;
  int fd_;
  bool owns_fd_;
  uint64_t bytes_read_ = 0;
  bool shrank_ = false;
};

}  // namespace core

#endif  // PELMORA_CORE_BASE_INPUT_FILE_H_
