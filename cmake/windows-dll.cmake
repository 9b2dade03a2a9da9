# The DLL that Windows hosts load, and what they get with it. Exports come
# from a .def file made from cmake/exports.txt (never from dllexport, which
# would export the Itanium names too); the C and C++ runtimes are linked in
# so that the DLL needs only system DLLs; the DLL carries a version resource.
# The zip that Windows hosts get is made in cmake/windows-package.cmake.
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

add_custom_target(kxdll_import_library ALL DEPENDS ${KXDLL_IMPORT_LIBRARY})

# For the package (cmake/windows-package.cmake, read after the tools): a
# target outside this directory waits for kxdll_import_library, not for the file.
set(KXDLL_IMPORT_LIBRARY ${KXDLL_IMPORT_LIBRARY} PARENT_SCOPE)
set(KXDLL_PUBLIC_DEF ${KXDLL_PUBLIC_DEF} PARENT_SCOPE)
