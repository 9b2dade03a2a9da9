# Install rules: the library, its header, a pkg-config file and a CMake
# package so that hosts can find_package(kxdll). Component runtime is what
# a host runs with (the shared library, libkxdll0's package), development
# what it builds with (libkxdll-dev's).
include(CMakePackageConfigHelpers)

install(TARGETS kxdll EXPORT kxdllTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
install(FILES ${PROJECT_SOURCE_DIR}/include/kxdll/kxdll.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kxdll COMPONENT development)
install(EXPORT kxdllTargets NAMESPACE kxdll::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/kxdll COMPONENT development)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/kxdllConfig.cmake.in
  ${PROJECT_BINARY_DIR}/kxdllConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/kxdll)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/kxdllConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/kxdllConfig.cmake ${PROJECT_BINARY_DIR}/kxdllConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/kxdll COMPONENT development)

file(RELATIVE_PATH KXDLL_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${PROJECT_SOURCE_DIR}/cmake/kxdll.pc.in ${PROJECT_BINARY_DIR}/kxdll.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kxdll.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT development)
