// SPDX-License-Identifier: MIT
// The few calls of the core that not every system has, each with a portable
// fallback, so that the rest needs only the C++ library and POSIX files.

#ifndef PELMORA_CORE_BASE_PLATFORM_H_
#define PELMORA_CORE_BASE_PLATFORM_H_

#include <cstddef>
#include <cstring>
#include <string_view>

namespace core {

// The position of the last "c" in "s", or npos; vectorised where the C
// library has memrchr. Inline: the reader matcher asks it of every line.
inline size_t find_last_byte(std::string_view s, char c) {
#if defined(__GLIBC__)
  const void* found = ::memrchr(s.data(), c, s.size());
  return found == nullptr ? std::string_view::npos
                          : static_cast<const char*>(found) - s.data();
#else
  return s.rfind(c);
#endif
}

// Tells the system that "fd" will be read once from start to end. A hint.
void advise_sequential_read(int fd);

// Asks for a pipe buffer of "size" bytes when "fd" is a pipe, so that a
// stream comes in fewer, larger reads. A hint.
void advise_pipe_size(int fd, size_t size);

// Asks for huge pages behind the block at "p" of "size" bytes. A hint.
void advise_huge_pages(void* p, size_t size);

// Gives the memory that was freed back to the system where the allocator
// keeps it (glibc keeps what each thread freed in that thread's arena, out
// of reach of the others). A hint.
void give_back_freed_memory();

// Whether the processor runs AVX2 code (false where the build cannot tell).
bool cpu_has_avx2();

}  // namespace core

#endif  // PELMORA_CORE_BASE_PLATFORM_H_
