# The DLL that Windows hosts load, and what they get with it. Exports come
# from a .def file made from cmake/exports.txt (never from dllexport, which
# would export the Itanium names too); the C and C++ runtimes are linked in
# so that the DLL needs only system DLLs; the DLL carries a version resource.
# Hosts get the DLL, an MSVC import library, a .def and the header in one zip.
include(${PROJECT_SOURCE_DIR}/cmake/exports.cmake)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/exports.txt)

set(KXDLL_WINDOWS_DIR ${PROJECT_BINARY_DIR}/windows)
file(MAKE_DIRECTORY ${KXDLL_WINDOWS_DIR})

# Two .def files. The linker's names each export after the symbol it stands
# for when the two differ: mingw's i686 symbols carry the leading underscore
# that .def files leave out, and mingw mangles C++ names as the ELF build
# does, so the ELF column is the compiled symbol ("?kx_encodePtz@@...=
# _Z12kx_encodePtzPviiiPhi"). The public one lists the exported names only,
# as lib.exe /def wants them.
set(_kx_link_exports "")
set(_kx_public_exports "")
foreach(pe elf IN ZIP_LISTS KXDLL_EXPORT_PE KXDLL_EXPORT_ELF)
  if(pe STREQUAL elf)
    string(APPEND _kx_link_exports "  ${pe}\n")
  else()
    string(APPEND _kx_link_exports "  ${pe}=${elf}\n")
  endif()
  string(APPEND _kx_public_exports "  ${pe}\n")
endforeach()

set(KXDLL_DEF_PURPOSE "the linker's input, exported name = compiled symbol.")
set(KXDLL_DEF_EXPORTS "${_kx_link_exports}")
set(KXDLL_LINK_DEF ${PROJECT_BINARY_DIR}/kxdll-link.def)
configure_file(${PROJECT_SOURCE_DIR}/cmake/kxdll.def.in ${KXDLL_LINK_DEF} @ONLY)

set(KXDLL_DEF_PURPOSE "the exports of kxdll.dll (lib /def:kxdll.def /machine:x86).")
set(KXDLL_DEF_EXPORTS "${_kx_public_exports}")
set(KXDLL_PUBLIC_DEF ${KXDLL_WINDOWS_DIR}/kxdll.def)
configure_file(${PROJECT_SOURCE_DIR}/cmake/kxdll.def.in ${KXDLL_PUBLIC_DEF} @ONLY)

# A .def among the sources is handed to the linker; with it, mingw's ld
# exports only what the file lists.
target_sources(kxdll PRIVATE ${KXDLL_LINK_DEF})
target_link_options(kxdll PRIVATE -static-libgcc -static-libstdc++)
set_target_properties(kxdll PROPERTIES PREFIX "" IMPORT_PREFIX "")

# The version resource. windres runs by hand: the project's warning options
# apply to every language CMake compiles, and windres takes none of them.
find_program(KXDLL_WINDRES NAMES ${CMAKE_RC_COMPILER} i686-w64-mingw32-windres REQUIRED)
configure_file(${PROJECT_SOURCE_DIR}/cmake/kxdll.rc.in ${PROJECT_BINARY_DIR}/kxdll.rc @ONLY)
set(_kx_resource ${PROJECT_BINARY_DIR}/kxdll_version.o)
add_custom_command(OUTPUT ${_kx_resource}
  COMMAND ${KXDLL_WINDRES} -O coff -i ${PROJECT_BINARY_DIR}/kxdll.rc -o ${_kx_resource}
  DEPENDS ${PROJECT_BINARY_DIR}/kxdll.rc
  COMMENT "Compiling the version resource")
target_sources(kxdll PRIVATE ${_kx_resource})

# The import library for MSVC hosts. llvm-dlltool writes the short import
# form that lib.exe writes; GNU dlltool's objects carry no SEH marker and
# fail /SAFESEH, which 32-bit MSVC links use by default.
find_program(KXDLL_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
set(KXDLL_IMPORT_LIBRARY ${KXDLL_WINDOWS_DIR}/kxdll.lib)
add_custom_command(OUTPUT ${KXDLL_IMPORT_LIBRARY}
  COMMAND ${KXDLL_DLLTOOL} -m i386 -d ${KXDLL_PUBLIC_DEF} -D kxdll.dll -l ${KXDLL_IMPORT_LIBRARY}
  DEPENDS ${KXDLL_PUBLIC_DEF}
  COMMENT "Making the MSVC import library kxdll.lib")

# The zip for Windows hosts: a debug-stripped DLL, kxdll.lib, kxdll.def,
# include/kxdll/kxdll.h, a README and, with the tools, bin/kxd.exe (made in
# tools/kxd, after this file is read: named by target, not by TARGET test).
set(KXDLL_PACKAGE_NAME kxdll-${PROJECT_VERSION}-win32)
set(_kx_stage_root ${PROJECT_BINARY_DIR}/package)
set(_kx_stage ${_kx_stage_root}/${KXDLL_PACKAGE_NAME})
file(MAKE_DIRECTORY ${_kx_stage_root})
set(KXDLL_WINDOWS_PACKAGE ${PROJECT_BINARY_DIR}/${KXDLL_PACKAGE_NAME}.zip)
find_program(KXDLL_STRIP NAMES ${CMAKE_STRIP} i686-w64-mingw32-strip REQUIRED)
set(_kx_tool_steps "")
set(_kx_tool_targets "")
if(KXDLL_BUILD_TOOLS)
  set(_kx_tool_steps
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_kx_stage}/bin
    COMMAND ${KXDLL_STRIP} --strip-debug -o ${_kx_stage}/bin/kxd.exe $<TARGET_FILE:kxd>)
  set(_kx_tool_targets kxd)
endif()
add_custom_command(OUTPUT ${KXDLL_WINDOWS_PACKAGE}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${_kx_stage}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_kx_stage}/include/kxdll
  COMMAND ${KXDLL_STRIP} --strip-debug -o ${_kx_stage}/kxdll.dll $<TARGET_FILE:kxdll>
  COMMAND ${CMAKE_COMMAND} -E copy ${KXDLL_IMPORT_LIBRARY} ${KXDLL_PUBLIC_DEF} ${_kx_stage}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/include/kxdll/kxdll.h ${_kx_stage}/include/kxdll
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/docs/windows-package.md ${_kx_stage}/README.md
  ${_kx_tool_steps}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${KXDLL_WINDOWS_PACKAGE}
  COMMAND ${CMAKE_COMMAND} -E tar cf ${KXDLL_WINDOWS_PACKAGE} --format=zip ${KXDLL_PACKAGE_NAME}
  WORKING_DIRECTORY ${_kx_stage_root}
  DEPENDS kxdll ${_kx_tool_targets} ${KXDLL_IMPORT_LIBRARY} ${KXDLL_PUBLIC_DEF}
          ${PROJECT_SOURCE_DIR}/include/kxdll/kxdll.h ${PROJECT_SOURCE_DIR}/docs/windows-package.md
  COMMENT "Packing ${KXDLL_PACKAGE_NAME}.zip")
add_custom_target(kxdll_windows_package ALL DEPENDS ${KXDLL_WINDOWS_PACKAGE})

# For the tests, which live in a sibling directory.
set_property(GLOBAL PROPERTY KXDLL_WINDOWS_PACKAGE ${KXDLL_WINDOWS_PACKAGE})
set_property(GLOBAL PROPERTY KXDLL_PACKAGE_NAME ${KXDLL_PACKAGE_NAME})
set_property(GLOBAL PROPERTY KXDLL_IMPORT_LIBRARY ${KXDLL_IMPORT_LIBRARY})
