// SPDX-License-Identifier: MIT
// Preloaded by a test: every write to a descriptor past the standard three
// takes nothing and fails with no reason, as a broken file system may.

#include <cstddef>

#include <sys/types.h>

extern "C" ssize_t write(int fd, const void* data, size_t size);

// The C library's own write, for the standard streams.
extern "C" ssize_t __write(int fd, const void* data, size_t size);

extern "C" ssize_t write(int fd, const void* data, size_t size) {
  if (fd > 2) return 0;
  return __write(fd, data, size);
}
