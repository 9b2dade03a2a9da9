# What the Linux ARM toolchain files share: Debian's cross compiler for
# KXDLL_LINUX_TRIPLE, the target's libraries and pkg-config files from the
# multiarch packages (/usr/lib/TRIPLE), and qemu-user as the runner of every
# program the build or its tests run (no binfmt_misc is assumed to do it).
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${KXDLL_LINUX_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${KXDLL_LINUX_TRIPLE}-g++)
set(CMAKE_AR ${KXDLL_LINUX_TRIPLE}-ar CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB ${KXDLL_LINUX_TRIPLE}-ranlib CACHE FILEPATH "Ranlib")
set(CMAKE_NM ${KXDLL_LINUX_TRIPLE}-nm CACHE FILEPATH "Symbol lister")
set(CMAKE_OBJDUMP ${KXDLL_LINUX_TRIPLE}-objdump CACHE FILEPATH "Objdump")
set(CMAKE_STRIP ${KXDLL_LINUX_TRIPLE}-strip CACHE FILEPATH "Strip")

# The target's headers share /usr/include with the build machine's (arch
# headers under /usr/include/TRIPLE), its libraries and CMake packages are
# under /usr/lib/TRIPLE: searching the host's prefixes with this library
# architecture finds the target's files and never the build machine's.
set(CMAKE_LIBRARY_ARCHITECTURE ${KXDLL_LINUX_TRIPLE})
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${KXDLL_LINUX_TRIPLE}/pkgconfig:/usr/share/pkgconfig)

# Programs run on the target's C runtime from the multiarch packages (the
# libc6 that the -dev packages bring, its loader in /lib), with no -L: the
# cross tool chain's copy under /usr/TRIPLE is another build of glibc, and
# its loader with the multiarch libc.so hangs or crashes at the first thread.
find_program(KXDLL_QEMU_PROGRAM ${KXDLL_QEMU} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KXDLL_QEMU_PROGRAM})
