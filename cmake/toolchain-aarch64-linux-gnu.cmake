# Cross toolchain for 64-bit ARM Linux boards (arm64): Debian's
# aarch64-linux-gnu compiler and arm64 libraries, programs run by qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(KXDLL_LINUX_TRIPLE aarch64-linux-gnu)
set(KXDLL_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
