# The Debian packages, made by CPack's DEB generator from the install rules'
# components, so that every preset's build (cross builds too) makes them
# the same way; scripts/package.sh runs it. One package per group:
#   libkxdll0     runtime      the shared library, named after its SONAME
#   libkxdll-dev  development  header, .so link, CMake package, kxdll.pc
#   kxd           tools        kxd, the descriptors, manual pages, kxd onvif's
#                              unit and configuration (a conffile), documents
# and each group's *_deb component: its copyright and changelog.Debian.gz,
# which a plain cmake --install leaves out. Only a build for /usr makes
# packages: then the configuration and the unit are in Debian's places.
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  return()
endif()

# The version, revision included, is the changelog's newest entry's.
file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog _kx_top LIMIT_COUNT 1)
if(NOT _kx_top MATCHES "^kxdll \\(([^)-]+)-([^)]+)\\) ")
  message(FATAL_ERROR "packaging/debian/changelog: its first line names no version VERSION-REVISION")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/debian/changelog: the newest entry is for ${CMAKE_MATCH_1}, the "
                      "project's version is ${PROJECT_VERSION}: add an entry for it")
endif()
set(_kx_version ${PROJECT_VERSION}-${CMAKE_MATCH_2})

include(${PROJECT_SOURCE_DIR}/cmake/debian-architecture.cmake)
kxdll_debian_architecture(_kx_arch)
# For scripts/package.sh, which gives it to dpkg-shlibdeps.
set(KXDLL_DEB_ARCHITECTURE ${_kx_arch} CACHE INTERNAL "the packages' Debian architecture")

# copyright in Debian's machine-readable form, from LICENSE.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE _kx_license)
if(NOT _kx_license MATCHES "^MIT License\n\nCopyright \\(c\\) ([^\n]+)\n\n(.+)$")
  message(FATAL_ERROR "LICENSE is no longer the MIT License this file turns into "
                      "Debian's copyright file: say the new one here")
endif()
set(_kx_holder "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" _kx_text)
string(REGEX REPLACE "\n\n" "\n.\n" _kx_text "${_kx_text}")
string(REPLACE "\n" "\n " _kx_text " ${_kx_text}")
set(_kx_copyright ${CMAKE_CURRENT_BINARY_DIR}/copyright)
file(WRITE ${_kx_copyright}
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: kxdll\n\n"
     "Files: *\nCopyright: ${_kx_holder}\nLicense: Expat\n${_kx_text}\n")

set(_kx_changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz)
add_custom_command(OUTPUT ${_kx_changelog}
  COMMAND gzip -9nc ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog > ${_kx_changelog}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog
  COMMENT "Compressing the packages' changelog")
add_custom_target(kxdll_deb_changelog ALL DEPENDS ${_kx_changelog})

# Each group: its name, its package, its component (and the component's
# Debian files).
set(_kx_groups lib libkxdll0 runtime dev libkxdll-dev development)
if(TARGET kxd)
  list(APPEND _kx_groups kxd kxd tools)
endif()
set(CPACK_COMPONENTS_ALL "")
while(_kx_groups)
  list(POP_FRONT _kx_groups _kx_group _kx_package _kx_component)
  install(FILES ${_kx_copyright} ${_kx_changelog} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${_kx_package}
          COMPONENT ${_kx_component}_deb EXCLUDE_FROM_ALL)
  string(TOUPPER ${_kx_component} _kx_upper)
  set(CPACK_COMPONENT_${_kx_upper}_GROUP ${_kx_group})
  set(CPACK_COMPONENT_${_kx_upper}_DEB_GROUP ${_kx_group})
  string(TOUPPER ${_kx_group} _kx_upper)
  set(CPACK_DEBIAN_${_kx_upper}_PACKAGE_NAME ${_kx_package})
  list(APPEND CPACK_COMPONENTS_ALL ${_kx_component} ${_kx_component}_deb)
endwhile()

set(CPACK_GENERATOR DEB)
# Each package's description has its own summary line: CPack would put
# the project's before it.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_PACKAGE_NAME kxdll)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
string(REPLACE "${PROJECT_VERSION}-" "" CPACK_DEBIAN_PACKAGE_RELEASE ${_kx_version})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
# The configuration and the unit have absolute places (/etc, /lib).
set(CPACK_SET_DESTDIR ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${_kx_arch})
set(CPACK_DEBIAN_PACKAGE_SOURCE kxdll)
set(KXDLL_PACKAGE_MAINTAINER "kxdll developers <kxdll@packages.invalid>" CACHE STRING
    "the Maintainer field of the Debian packages")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KXDLL_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A shlibs file for each package with a shared library (libkxdll0 alone):
# programs built against this version run with any later one.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
# Installed directories as Debian's are, whatever the umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(_kx_about "kxdll drives pan/tilt/zoom cameras, video multiplexers and similar
equipment that take short byte frames over a line the host owns. It knows
no model: names, command frames, value fields, speed tables, checksums,
the address field and the control panel of each model come from
descriptor files (.kxd) in one directory.")

set(CPACK_DEBIAN_LIB_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIB_DESCRIPTION "table-driven driver for frame-based PTZ and multiplexer devices
${_kx_about}

This package holds the shared library that hosts load.")
set(CPACK_DEBIAN_LIB_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_SOURCE_DIR}/debian/libkxdll0/triggers)

set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_DESCRIPTION "development files for kxdll, the PTZ device driver library
${_kx_about}

This package holds what a host is built with: the C header, the link to
the shared library, the CMake package (find_package(kxdll), target
kxdll::kxdll) and the pkg-config file (kxdll).")
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libkxdll0 (= ${_kx_version})")

set(CPACK_DEBIAN_KXD_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_KXD_DESCRIPTION "kxdll descriptor toolkit and ONVIF bridge for PTZ cameras
${_kx_about}

kxd compiles, checks, decompiles and tries descriptors, simulates devices
and drives them over serial, TCP, UDP and VISCA-over-IP lines; kxd onvif
serves cameras as ONVIF PTZ devices. The package ships the descriptors of
the supported models, kxd onvif's systemd unit (installed disabled) and
its sample configuration in /etc/kxd.")
# adduser makes the user kxd; procps gives the kill the unit's ExecReload
# runs (a minimal Debian has none).
set(CPACK_DEBIAN_KXD_PACKAGE_DEPENDS "adduser, procps")
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/debian/kxd.conffiles.in
               ${CMAKE_CURRENT_BINARY_DIR}/kxd/conffiles @ONLY)
foreach(_kx_script postinst prerm postrm)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/debian/kxd.${_kx_script}
                 ${CMAKE_CURRENT_BINARY_DIR}/kxd/${_kx_script} COPYONLY)
endforeach()
set(CPACK_DEBIAN_KXD_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_BINARY_DIR}/kxd/conffiles ${CMAKE_CURRENT_BINARY_DIR}/kxd/postinst
    ${CMAKE_CURRENT_BINARY_DIR}/kxd/prerm ${CMAKE_CURRENT_BINARY_DIR}/kxd/postrm)

set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR}/packages)
include(CPack)
