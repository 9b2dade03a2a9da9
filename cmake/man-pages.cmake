# kxd's manual pages, kxd(1) and kxd-COMMAND(1), made at build time by
# help2man from kxd's own help (make-man-pages.cmake) and installed, gzipped,
# into man1. A cross build runs kxd only through CMAKE_CROSSCOMPILING_EMULATOR;
# without one, or without help2man, it makes none and says so.
find_program(KXDLL_HELP2MAN help2man)
set(_kx_run "")
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(STATUS "kxd's manual pages: not made: a cross build runs no target program "
                 "without CMAKE_CROSSCOMPILING_EMULATOR")
  return()
elseif(CMAKE_CROSSCOMPILING)
  set(_kx_run ${CMAKE_CROSSCOMPILING_EMULATOR})
endif()
if(NOT KXDLL_HELP2MAN)
  message(WARNING "kxd's manual pages: not made: no help2man (scripts/setup.sh installs it)")
  return()
endif()

set(_kx_man ${CMAKE_CURRENT_BINARY_DIR}/man1)
string(JOIN "|" _kx_words ${_kx_run} $<TARGET_FILE:kxd>)
add_custom_command(OUTPUT ${_kx_man}.stamp
  COMMAND ${CMAKE_COMMAND} "-DKXD=${_kx_words}" -DHELP2MAN=${KXDLL_HELP2MAN}
          -DVERSION=${PROJECT_VERSION} -DOUT=${_kx_man}
          -P ${PROJECT_SOURCE_DIR}/cmake/make-man-pages.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${_kx_man}.stamp
  DEPENDS kxd ${PROJECT_SOURCE_DIR}/cmake/make-man-pages.cmake
  COMMENT "Making kxd's manual pages with help2man"
  VERBATIM)
add_custom_target(kxd_man_pages ALL DEPENDS ${_kx_man}.stamp)
install(DIRECTORY ${_kx_man} DESTINATION ${CMAKE_INSTALL_MANDIR} COMPONENT tools)
