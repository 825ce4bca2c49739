// SPDX-License-Identifier: MIT
// An input file opened for one reading pass, with the core's failure texts.

#include "base/input_file.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/platform.h"
#include "base/text.h"
#include "processing.h"

namespace core {

namespace {

// Reads files through a bare descriptor and throws Failure when opening or reading fails. The path
// constructor takes regular files alone, while standard_input() wraps a descriptor it does not
// own. read() and skip() advance both the descriptor's offset and bytes_read_; read_at() changes
// neither, so its caller follows up with skip(). At the end of the file, read() compares that
// total with the current size.
bool is_regular_file(const struct stat& st) { return S_ISREG(st.st_mode); }

}  // namespace

InputFile::InputFile(const std::string& path)
    : path_(path), fd_(-1), owns_fd_(true) {
  struct stat st;
  // stat() follows symbolic links, so a link to a regular file passes.
  if (::stat(path.c_str(), &st) != 0 || !is_regular_file(st)) {
    throw Failure(path);
  }
  // O_NONBLOCK so that a FIFO swapped in after the check cannot block the
  // open; the fstat below then rejects it.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) fail_with_errno();
  // The destructor does not run for a constructor that throws.
  if (::fstat(fd_, &st) != 0) {
    // close() may overwrite errno, from which fail_with_errno() takes the reason.
    const int error = errno;
    ::close(fd_);
    errno = error;
    fail_with_errno();
  }
  if (!is_regular_file(st)) {
    ::close(fd_);
    throw Failure(path);
  }
  advise_sequential_read(fd_);
}

InputFile InputFile::standard_input() {
  advise_pipe_size(STDIN_FILENO, size_t{1} << 20);
  return InputFile(kStandardInputName, STDIN_FILENO, /*owns_fd=*/false);
}

InputFile::~InputFile() {
  if (owns_fd_) ::close(fd_);
}

void InputFile::fail_with_errno() const {
  throw Failure(path_ + ": " + std::strerror(errno));
}

size_t InputFile::read(char* buffer, size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, size);
    if (n > 0) {
      bytes_read_ += static_cast<uint64_t>(n);
    } else if (n == 0 && size > 0) {
      struct stat st;
      // After 2000 bytes read, a cut to 1000 sets this, but a cut to 2500 does not.
      shrank_ = ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) &&
                static_cast<uint64_t>(st.st_size) < bytes_read_;
    }
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) fail_with_errno();
  }
}

std::string InputFile::read_all() {
  struct stat st;
  std::string text;
  if (::fstat(fd_, &st) == 0 && st.st_size > 0) {
    text.resize(static_cast<size_t>(st.st_size));
  }
  size_t filled = 0;
  for (;;) {
    // A full buffer must grow first, as a read of size 0 returns 0 and would pass for the end. A
    // 3000-byte file fills its buffer, grows it by 65536, reads 0 and is trimmed back to 3000.
    if (filled == text.size()) text.resize(text.size() + 65536);
    const size_t n = read(text.data() + filled, text.size() - filled);
    if (n == 0) break;
    filled += n;
  }
  text.resize(filled);
  return text;
}

std::optional<uint64_t> InputFile::position() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0 || !is_regular_file(st)) return std::nullopt;
  // Moving by 0 only reports the offset.
  const off_t at = ::lseek(fd_, 0, SEEK_CUR);
  if (at < 0) return std::nullopt;
  return static_cast<uint64_t>(at);
}

size_t InputFile::read_at(char* buffer, size_t size, uint64_t offset) const {
  size_t filled = 0;
  while (filled < size) {
    const ssize_t n = ::pread(fd_, buffer + filled, size - filled,
                              static_cast<off_t>(offset + filled));
    if (n == 0) break;
    if (n > 0) {
      filled += static_cast<size_t>(n);
    } else if (errno != EINTR) {
      fail_with_errno();
    }
  }
  return filled;
}

void InputFile::skip(size_t size) {
  // lseek() accepts places past the end, so too large a "size" would make the next read() report a
  // cut.
  if (::lseek(fd_, static_cast<off_t>(size), SEEK_CUR) < 0) fail_with_errno();
  bytes_read_ += size;
}

void check_readable(const std::string& path) { const InputFile file(path); }

bool starts_as_html_page(const std::string& path) {
  InputFile file(path);
  std::string head(1024, '\0');
  size_t filled = 0;
  // One read may return less than asked, so it repeats until 1024 bytes or the end.
  while (filled < head.size()) {
    const size_t n = file.read(head.data() + filled, head.size() - filled);
    if (n == 0) break;
    filled += n;
  }
  head.resize(filled);
  for (char& c : head) c = ascii_lower(c);
  for (const std::string_view start : {"<!doctype html", "<html", "<table"}) {
    // A marker counts anywhere in these bytes, not just at their start.
    if (head.find(start) != std::string::npos) return true;
  }
  return false;
}

}  // namespace core
