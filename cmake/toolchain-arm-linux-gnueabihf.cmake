# Cross toolchain for 32-bit ARM Linux boards (armhf, ARMv7 with hardware
# floating point): Debian's arm-linux-gnueabihf compiler and armhf
# libraries, programs run by qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(KXDLL_LINUX_TRIPLE arm-linux-gnueabihf)
set(KXDLL_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
# GCC notes where its armhf calling convention changed in GCC 7.1, at every
# such standard-library call: all code here is built by one compiler.
set(CMAKE_C_FLAGS_INIT "-Wno-psabi")
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi")
