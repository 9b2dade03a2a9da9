# The zip for Windows hosts and descriptor authors:
#   bin/       kxdll.dll and kxd.exe (debug-stripped)
#   lib/       kxdll.lib (MSVC), libkxdll.dll.a (mingw), kxdll.def
#   include/   kxdll/kxdll.h
#   descriptors/  the shipped models compiled by kxd.exe itself, under wine,
#              beside their YAML sources and the icons those name
#   docs/      the documents a host or descriptor author reads
#   LICENSE, README.md (docs/windows-package.md)
# Without the tools (KXDLL_BUILD_TOOLS off) there is no kxd.exe, and the
# descriptors are shipped as sources only.
set(_kx_run "")
set(_kx_run_target "")
if(CMAKE_CROSSCOMPILING)
  include(${PROJECT_SOURCE_DIR}/cmake/wine.cmake)
  # One argument for the script: words joined by '|', which it splits.
  string(JOIN "|" _kx_run ${KXDLL_WINE_ENV} ${KXDLL_WINE})
  set(_kx_run_target kxdll_wine_prefix)
endif()

set(KXDLL_PACKAGE_NAME kxdll-${PROJECT_VERSION}-win32)
set(_kx_stage_root ${PROJECT_BINARY_DIR}/package)
set(_kx_stage ${_kx_stage_root}/${KXDLL_PACKAGE_NAME})
file(MAKE_DIRECTORY ${_kx_stage_root})
set(KXDLL_WINDOWS_PACKAGE ${PROJECT_BINARY_DIR}/${KXDLL_PACKAGE_NAME}.zip)
find_program(KXDLL_STRIP NAMES ${CMAKE_STRIP} i686-w64-mingw32-strip REQUIRED)

set(KXDLL_PACKAGE_DOCS api.md host-guide.md descriptor-format.md models.md platform.md
    windows-package.md)
list(TRANSFORM KXDLL_PACKAGE_DOCS PREPEND ${PROJECT_SOURCE_DIR}/docs/ OUTPUT_VARIABLE _kx_docs)
file(GLOB _kx_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/samples/*.yaml)
file(GLOB _kx_icons CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/samples/icons/*.png)

# The descriptors, made apart from the zip so that wine runs only when a
# source or kxd.exe changed. Each source compiles in its own folder, where
# the icon paths it names lead.
set(_kx_descriptors ${PROJECT_BINARY_DIR}/package-descriptors)
set(_kx_compiled "")
set(_kx_tool_steps "")
set(_kx_tool_targets "")
if(TARGET kxd)
  foreach(src ${_kx_sources})
    get_filename_component(stem ${src} NAME_WE)
    list(APPEND _kx_compiled ${_kx_descriptors}/${stem}.kxd)
  endforeach()
  add_custom_command(OUTPUT ${_kx_compiled}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${_kx_descriptors}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_kx_descriptors}/icons
    COMMAND ${CMAKE_COMMAND} -E copy ${_kx_sources} ${_kx_descriptors}
    COMMAND ${CMAKE_COMMAND} -E copy ${_kx_icons} ${_kx_descriptors}/icons
    COMMAND ${CMAKE_COMMAND} -DKXD_EXE=$<TARGET_FILE:kxd> -DDIR=${_kx_descriptors}
            "-DRUN=${_kx_run}" -P ${PROJECT_SOURCE_DIR}/cmake/compile-descriptors.cmake
    DEPENDS kxd ${_kx_run_target} ${_kx_sources} ${_kx_icons}
            ${PROJECT_SOURCE_DIR}/cmake/compile-descriptors.cmake
    COMMENT "Compiling the package's descriptors with kxd.exe"
    VERBATIM)
  set(_kx_tool_steps
    COMMAND ${KXDLL_STRIP} --strip-debug -o ${_kx_stage}/bin/kxd.exe $<TARGET_FILE:kxd>
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${_kx_descriptors} ${_kx_stage}/descriptors)
  set(_kx_tool_targets kxd)
else()
  set(_kx_tool_steps
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_kx_stage}/descriptors/icons
    COMMAND ${CMAKE_COMMAND} -E copy ${_kx_sources} ${_kx_stage}/descriptors
    COMMAND ${CMAKE_COMMAND} -E copy ${_kx_icons} ${_kx_stage}/descriptors/icons)
endif()

add_custom_command(OUTPUT ${KXDLL_WINDOWS_PACKAGE}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${_kx_stage}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_kx_stage}/bin ${_kx_stage}/lib
          ${_kx_stage}/include/kxdll ${_kx_stage}/docs
  COMMAND ${KXDLL_STRIP} --strip-debug -o ${_kx_stage}/bin/kxdll.dll $<TARGET_FILE:kxdll>
  COMMAND ${CMAKE_COMMAND} -E copy ${KXDLL_IMPORT_LIBRARY} ${KXDLL_PUBLIC_DEF} ${_kx_stage}/lib
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_LINKER_FILE:kxdll> ${_kx_stage}/lib/libkxdll.dll.a
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/include/kxdll/kxdll.h
          ${_kx_stage}/include/kxdll
  COMMAND ${CMAKE_COMMAND} -E copy ${_kx_docs} ${_kx_stage}/docs
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/docs/windows-package.md
          ${_kx_stage}/README.md
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/LICENSE ${_kx_stage}
  ${_kx_tool_steps}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${KXDLL_WINDOWS_PACKAGE}
  COMMAND ${CMAKE_COMMAND} -E tar cf ${KXDLL_WINDOWS_PACKAGE} --format=zip ${KXDLL_PACKAGE_NAME}
  WORKING_DIRECTORY ${_kx_stage_root}
  DEPENDS kxdll kxdll_import_library ${_kx_tool_targets} ${_kx_compiled}
          ${PROJECT_SOURCE_DIR}/include/kxdll/kxdll.h ${_kx_docs} ${_kx_sources} ${_kx_icons}
          ${PROJECT_SOURCE_DIR}/LICENSE
  COMMENT "Packing ${KXDLL_PACKAGE_NAME}.zip")
add_custom_target(kxdll_windows_package ALL DEPENDS ${KXDLL_WINDOWS_PACKAGE})

# For the tests.
set_property(GLOBAL PROPERTY KXDLL_WINDOWS_PACKAGE ${KXDLL_WINDOWS_PACKAGE})
set_property(GLOBAL PROPERTY KXDLL_PACKAGE_NAME ${KXDLL_PACKAGE_NAME})
