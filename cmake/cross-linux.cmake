# Cross-builds for another Linux machine with Debian's cross tool chain, and
# runs what it builds there under qemu. Set CROSS_TRIPLE (aarch64-linux-gnu)
# and CROSS_QEMU (qemu-aarch64); `make cross-test` does.
# try_compile reads this file again, and needs the two there too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CROSS_TRIPLE CROSS_QEMU)
set(CMAKE_SYSTEM_NAME Linux)
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR "${CROSS_TRIPLE}")
set(CMAKE_C_COMPILER ${CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${CROSS_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${CROSS_TRIPLE} /usr/lib/${CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
# Header-only packages such as nlohmann_json have no architecture.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(ENV{PKG_CONFIG_LIBDIR}
    /usr/lib/${CROSS_TRIPLE}/pkgconfig:/usr/share/pkgconfig)

# The programs run on the target's own C library, which the multiarch
# packages put in /lib and /usr/lib/${CROSS_TRIPLE}, where qemu looks by
# itself. Not on the cross tool chain's copy in /usr/${CROSS_TRIPLE}: under
# qemu-user 7.2 a program loaded from there crashes or hangs as it starts a
# thread.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CROSS_QEMU})
