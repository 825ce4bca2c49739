# Statically linked builds of pelmora-report for Linux machines of any C
# library (receiver images, routers, old servers). Set CROSS_TRIPLE
# (arm-linux-gnueabihf, aarch64-linux-gnu, x86_64-linux-gnu), STATIC_ROOT,
# where the target's -dev packages are unpacked, and, for a machine other
# than this one, CROSS_QEMU; `make static` does. The libraries' .a files and
# headers come from STATIC_ROOT alone, never from what is installed, so that
# no foreign package needs installing.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CROSS_TRIPLE CROSS_QEMU
     STATIC_ROOT)
if(CROSS_QEMU)
  include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
else()
  set(CMAKE_C_COMPILER ${CROSS_TRIPLE}-gcc)
  set(CMAKE_CXX_COMPILER ${CROSS_TRIPLE}-g++)
endif()

set(CMAKE_FIND_ROOT_PATH ${STATIC_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
# Header-only packages such as nlohmann_json have no architecture.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(ENV{PKG_CONFIG_LIBDIR} ${STATIC_ROOT}/usr/lib/${CROSS_TRIPLE}/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${STATIC_ROOT})
