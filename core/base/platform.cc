// SPDX-License-Identifier: MIT
// The system-specific calls of the core, with their fallbacks.

#include "base/platform.h"

#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace core {

// Wraps optional system calls in feature checks, so a build without them gets an empty function or
// false. The hints drop their calls' results, so a refusal never reaches the caller.
void advise_sequential_read([[maybe_unused]] int fd) {
#if defined(POSIX_FADV_SEQUENTIAL)
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
}

void advise_pipe_size([[maybe_unused]] int fd, [[maybe_unused]] size_t size) {
#if defined(F_SETPIPE_SZ)
  ::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(size));
#endif
}

// The 0 asks for no spare room to be kept at the heap's top.
void give_back_freed_memory() {
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
}

void advise_huge_pages([[maybe_unused]] void* p, [[maybe_unused]] size_t size) {
#if defined(MADV_HUGEPAGE)
  ::madvise(p, size, MADV_HUGEPAGE);
#endif
}

bool cpu_has_avx2() {
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
  // Fills the processor data that the next call tests.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

}  // namespace core
