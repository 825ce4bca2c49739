// SPDX-License-Identifier: MIT
// replace_file: a new file beside the old one, renamed over it at the end.

#include "output_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "processing.h"

namespace cli {

namespace {

// The new file until it is renamed: removed if anything fails before.
class NewFile {
 public:
  explicit NewFile(const std::string& target) : path_(temporary_name(target)) {
    fd_ = ::mkstemp(path_.data());
    if (fd_ < 0) path_.clear();
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  bool opened() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }
  bool rename_to(const std::string& target) {
    if (::rename(path_.c_str(), target.c_str()) != 0) return false;
    path_.clear();
    return true;
  }

 private:
  // ".<name>.XXXXXX" in the target's directory, hidden from a listing.
  static std::string temporary_name(const std::string& target) {
    const size_t slash = target.rfind('/');
    const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    return target.substr(0, name_start) + "." + target.substr(name_start) +
           ".XXXXXX";
  }

  std::string path_;
  int fd_ = -1;
};

// The mode a file made now gets: 0666 less the umask.
mode_t new_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

void replace_file(const std::string& path, std::string_view text) {
  const auto fail = [&path] {
    throw core::Failure(path + ": " + std::strerror(errno));
  };
  // A link to the operator's file: the file is replaced, the link kept.
  std::string target = path;
  struct stat st;
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) fail();
    target = resolved;
    if (!S_ISREG(st.st_mode)) {
      throw core::Failure(path + ": not a regular file");
    }
  }
  NewFile file(target);
  if (!file.opened()) fail();
  // Only root may keep another user's ownership; anyone keeps the mode.
  if (exists && ::fchown(file.fd(), st.st_uid, st.st_gid) != 0 &&
      errno != EPERM) {
    fail();
  }
  if (::fchmod(file.fd(), exists ? st.st_mode & 07777 : new_file_mode()) != 0 ||
      !write_all(file.fd(), text) || ::fsync(file.fd()) != 0 || !file.close() ||
      !file.rename_to(target)) {
    fail();
  }
}

}  // namespace cli
