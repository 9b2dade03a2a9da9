# KXDLL_DEBIAN_BUILD_FLAGS: the compiler and linker flags Debian builds its
# packages with (dpkg-buildflags, every hardening feature: fortified libc
# calls, stack protector, read-only relocations bound at load), for the
# target's architecture, added to every target's. scripts/package.sh turns
# it on.
option(KXDLL_DEBIAN_BUILD_FLAGS "Build with Debian's package build flags" OFF)
if(NOT KXDLL_DEBIAN_BUILD_FLAGS)
  return()
endif()
include(${PROJECT_SOURCE_DIR}/cmake/debian-architecture.cmake)
kxdll_debian_architecture(_kx_arch)
foreach(_kx_kind CFLAGS CPPFLAGS CXXFLAGS LDFLAGS)
  # From the source folder: -ffile-prefix-map maps it to ".".
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_HOST_ARCH=${_kx_arch} DEB_BUILD_MAINT_OPTIONS=hardening=+all
            dpkg-buildflags --get ${_kx_kind}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE _kx_${_kx_kind} OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _kx_rc)
  if(NOT _kx_rc EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${_kx_kind} failed (${_kx_rc})")
  endif()
endforeach()
string(APPEND CMAKE_C_FLAGS " ${_kx_CFLAGS} ${_kx_CPPFLAGS}")
string(APPEND CMAKE_CXX_FLAGS " ${_kx_CXXFLAGS} ${_kx_CPPFLAGS}")
string(APPEND CMAKE_EXE_LINKER_FLAGS " ${_kx_LDFLAGS}")
string(APPEND CMAKE_SHARED_LINKER_FLAGS " ${_kx_LDFLAGS}")
message(STATUS "Debian build flags (${_kx_arch}): ${_kx_CXXFLAGS} ${_kx_CPPFLAGS} | ${_kx_LDFLAGS}")
