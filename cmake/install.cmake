# Install rules: the library, its header, a pkg-config file and a CMake
# package so that hosts can find_package(kxdll).
include(CMakePackageConfigHelpers)

install(TARGETS kxdll EXPORT kxdllTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/kxdll/kxdll.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kxdll)
install(EXPORT kxdllTargets NAMESPACE kxdll::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/kxdll)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/kxdllConfig.cmake.in
  ${PROJECT_BINARY_DIR}/kxdllConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/kxdll)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/kxdllConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/kxdllConfig.cmake ${PROJECT_BINARY_DIR}/kxdllConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/kxdll)

file(RELATIVE_PATH KXDLL_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${PROJECT_SOURCE_DIR}/cmake/kxdll.pc.in ${PROJECT_BINARY_DIR}/kxdll.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kxdll.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
