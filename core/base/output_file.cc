// SPDX-License-Identifier: MIT
// OutputFile: written as the shell's ">" would, but a regular file replaced
// by a new one renamed over it at the end (-o FILE, the window's saving).

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "processing.h"

namespace core {

namespace {

// How many links a path may go through, as the system allows.
constexpr int kMaxLinks = 40;

[[noreturn]] void fail(const std::string& path) {
  throw Failure(path + ": " + std::strerror(errno));
}

// The descriptor a name of the standard streams or of /dev/fd stands for
// ("/dev/stdin", "/dev/fd/3", "/proc/self/fd/3", "/proc/<our pid>/fd/3"),
// or -1. Such a name is asked of the descriptor itself: through /proc it may
// be refused where the descriptor is not, and it names a file that may since
// be gone or renamed.
int descriptor_named(std::string_view path) {
  if (path == "/dev/stdin") return 0;
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  const std::string own_fds = "/proc/" + std::to_string(::getpid()) + "/fd/";
  for (std::string_view prefix :
       {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"),
        std::string_view(own_fds)}) {
    if (!path.starts_with(prefix) || path.size() == prefix.size()) continue;
    int fd = 0;
    for (char c : path.substr(prefix.size())) {
      if (c < '0' || c > '9' || fd > 100000) return -1;
      fd = fd * 10 + (c - '0');
    }
    return fd;
  }
  return -1;
}

// stat() of "path", a descriptor's name asked of the descriptor.
int stat_of(const std::string& path, struct stat& st) {
  const int fd = descriptor_named(path);
  return fd >= 0 ? ::fstat(fd, &st) : ::stat(path.c_str(), &st);
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The file "path" names at the end of its symbolic links, dangling or not:
// the path the new file is renamed to, so that a link stays a link. Where a
// link on the way names a descriptor, that descriptor in "descriptor".
std::string link_target(const std::string& path, int& descriptor) {
  std::string target = path;
  for (int links = 0; links < kMaxLinks; ++links) {
    descriptor = descriptor_named(target);
    struct stat st;
    if (descriptor >= 0 || ::lstat(target.c_str(), &st) != 0 ||
        !S_ISLNK(st.st_mode)) {
      return target;
    }
    std::string next(static_cast<size_t>(st.st_size) + 1, '\0');
    const ssize_t length = ::readlink(target.c_str(), next.data(), next.size());
    if (length < 0) fail(path);
    next.resize(static_cast<size_t>(length));
    if (next.empty() || next[0] != '/') {
      const size_t slash = target.rfind('/');
      if (slash != std::string::npos) next.insert(0, target, 0, slash + 1);
    }
    target = std::move(next);
  }
  errno = ELOOP;
  fail(path);
}

// The temporary file's path, for the signal handler, which may use no
// more than a buffer it finds ready.
char g_temporary_path[PATH_MAX + 1];

extern "C" void remove_temporary_and_end(int signal) {
  ::unlink(g_temporary_path);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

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
    // A write that takes nothing and gives no reason has met a full disk.
    if (n == 0) errno = ENOSPC;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The stdio forms of write_all and of fflush, whose failures may leave errno
// as it was when the write took nothing.
bool write_all(FILE* stream, std::string_view text) {
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stream) == text.size()) {
    return true;
  }
  if (errno == 0) errno = ENOSPC;
  return false;
}

bool flush_all(FILE* stream) {
  errno = 0;
  if (std::fflush(stream) == 0) return true;
  if (errno == 0) errno = ENOSPC;
  return false;
}

// The stream of "fd" (1 or 2) when "st" is the file it writes to.
FILE* stream_writing(const struct stat& st) {
  for (const auto& [fd, stream] : {std::pair{1, stdout}, {2, stderr}}) {
    struct stat stream_st;
    if (::fstat(fd, &stream_st) == 0 && same_file(st, stream_st)) {
      return stream;
    }
  }
  return nullptr;
}

}  // namespace

void check_not_an_input(const std::string& path,
                        const std::vector<std::string>& input_paths,
                        bool standard_input) {
  struct stat st;
  if (stat_of(path, st) != 0) return;  // a new file is no input
  for (const std::string& input : input_paths) {
    struct stat input_st;
    if (stat_of(input, input_st) == 0 && same_file(st, input_st)) {
      throw Failure(path + ": is also an input");
    }
  }
  struct stat input_st;
  if (standard_input && ::fstat(0, &input_st) == 0 && same_file(st, input_st)) {
    throw Failure(path + ": is also an input");
  }
}

namespace {

// The new file until it is renamed: removed if anything fails before, or
// when a signal that would end the program by default does (unless the
// program ignores it).
class NewFile {
 public:
  static constexpr int kSignals[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT,
                                     SIGXFSZ, SIGXCPU,   SIGUSR1, SIGUSR2,
                                     SIGALRM, SIGVTALRM, SIGPROF, SIGPIPE};

  explicit NewFile(const std::string& target) : path_(temporary_name(target)) {
    if (path_.size() > PATH_MAX) {
      errno = ENAMETOOLONG;
      return;
    }
    // The handlers see the name before the file exists, and never one cut
    // short: they are set only once it is complete.
    std::memcpy(g_temporary_path, path_.c_str(), path_.size() + 1);
    // A signal ignored from the start stays ignored, as nohup asks.
    for (size_t i = 0; i < std::size(kSignals); ++i) {
      ::sigaction(kSignals[i], nullptr, &previous_[i]);
      if (previous_[i].sa_handler == SIG_IGN) continue;
      struct sigaction action {};
      action.sa_handler = &remove_temporary_and_end;
      sigemptyset(&action.sa_mask);
      for (int other : kSignals) sigaddset(&action.sa_mask, other);
      ::sigaction(kSignals[i], &action, nullptr);
    }
    fd_ = ::mkstemp(g_temporary_path);
    path_ = g_temporary_path;
    if (fd_ < 0) path_.clear();
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
    for (size_t i = 0; i < std::size(kSignals); ++i) {
      ::sigaction(kSignals[i], &previous_[i], nullptr);
    }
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
  // ".<name>.XXXXXX" in the target's directory, hidden from a listing; the
  // name cut so that the whole fits where the target's name fits.
  static std::string temporary_name(const std::string& target) {
    const size_t slash = target.rfind('/');
    const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    constexpr size_t kAdded = 1 + 7;  // "." and ".XXXXXX"
    const size_t kept = std::min(target.size() - name_start, NAME_MAX - kAdded);
    return target.substr(0, name_start) + "." +
           target.substr(name_start, kept) + ".XXXXXX";
  }

  std::string path_;
  int fd_ = -1;
  struct sigaction previous_[std::size(kSignals)] = {};  // the actions before
};

// The buffer is written out when it holds this much.
constexpr size_t kBufferBytes = size_t{64} << 10;

}  // namespace

// Where the output goes, and what is not written yet.
struct OutputFile::Target {
  std::string path;                   // as given, for the failures' messages
  FILE* stream = nullptr;             // for standard output or standard error
  int fd = -1;                        // for a file written directly
  std::unique_ptr<NewFile> new_file;  // for a regular file
  std::string replaced;               // what the new file replaces
  std::string buffer;

  ~Target() {
    if (fd >= 0) ::close(fd);
  }

  void flush() {
    if (stream != nullptr) {
      if (!write_all(stream, buffer)) fail(path);
    } else if (!write_all(new_file ? new_file->fd() : fd, buffer)) {
      fail(path);
    }
    buffer.clear();
  }
};

OutputFile::OutputFile(const std::string& path)
    : target_(std::make_unique<Target>()) {
  Target& out = *target_;
  out.path = path;
  int descriptor = -1;
  out.replaced = link_target(path, descriptor);
  struct stat st;
  if (descriptor >= 0) {
    // A descriptor's file is written through the descriptor, as ">>" would:
    // the file it names in /proc may be another, or gone.
    if (::fstat(descriptor, &st) != 0) fail(path);
    out.stream = stream_writing(st);
    if (out.stream == nullptr) {
      out.fd = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
      if (out.fd < 0) fail(path);
    }
    return;
  }
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) fail(path);
  if (exists) {
    out.stream = stream_writing(st);
    if (out.stream != nullptr) return;
    if (!S_ISREG(st.st_mode)) {
      out.fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
      if (out.fd < 0) fail(path);
      return;
    }
    // ">" refuses a file the user may not write; the rename would not.
    if (::access(path.c_str(), W_OK) != 0) fail(path);
  }
  // A regular file, old or new, at the end of its links, dangling or not.
  out.new_file = std::make_unique<NewFile>(out.replaced);
  if (!out.new_file->opened()) fail(path);
  // Only root may keep another user's ownership; anyone keeps the mode.
  if ((exists && ::fchown(out.new_file->fd(), st.st_uid, st.st_gid) != 0 &&
       errno != EPERM) ||
      ::fchmod(out.new_file->fd(),
               exists ? st.st_mode & 07777 : new_file_mode()) != 0) {
    fail(path);
  }
}

OutputFile::OutputFile(FILE* stream, const std::string& name)
    : target_(std::make_unique<Target>()) {
  target_->path = name;
  target_->stream = stream;
}

OutputFile::~OutputFile() = default;

void OutputFile::write(std::string_view text) {
  target_->buffer.append(text);
  if (target_->buffer.size() >= kBufferBytes) target_->flush();
}

void OutputFile::commit() {
  Target& out = *target_;
  out.flush();
  if (out.stream != nullptr) {
    if (!flush_all(out.stream)) fail(out.path);
  } else if (!out.new_file) {
    const int fd = std::exchange(out.fd, -1);
    if (::close(fd) != 0) fail(out.path);
  } else if (::fsync(out.new_file->fd()) != 0 || !out.new_file->close() ||
             !out.new_file->rename_to(out.replaced)) {
    fail(out.path);
  }
}

}  // namespace core
