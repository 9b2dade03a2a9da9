# Cross toolchain for the 32-bit Windows DLL: Debian's mingw-w64 in its
# win32-threads flavour, so nothing needs a winpthread DLL at run time.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(KXDLL_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${KXDLL_MINGW_TRIPLE}-gcc-win32)
set(CMAKE_CXX_COMPILER ${KXDLL_MINGW_TRIPLE}-g++-win32)
set(CMAKE_RC_COMPILER ${KXDLL_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${KXDLL_MINGW_TRIPLE}-ar CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB ${KXDLL_MINGW_TRIPLE}-ranlib CACHE FILEPATH "Ranlib")
set(CMAKE_OBJDUMP ${KXDLL_MINGW_TRIPLE}-objdump CACHE FILEPATH "Objdump")
set(CMAKE_STRIP ${KXDLL_MINGW_TRIPLE}-strip CACHE FILEPATH "Strip")

set(CMAKE_FIND_ROOT_PATH /usr/${KXDLL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Executables (tests, tools) carry their C and C++ runtimes inside, so they
# run from any directory with nothing but system DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
