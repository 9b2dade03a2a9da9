# Where an install puts what the library and kxd ship, below the prefix
# wherever it can, so that an installed tree may be moved. The
# configuration and the unit leave it only for a build for /usr, Debian's
# packages' (scripts/package.sh): /etc as GNUInstallDirs says, and
# /lib/systemd/system, Debian 12's place for packaged units.

# A cross build for /usr on Debian puts the library in its multiarch folder
# (lib/aarch64-linux-gnu), as GNUInstallDirs does natively only.
if(CMAKE_CROSSCOMPILING AND CMAKE_INSTALL_PREFIX STREQUAL "/usr" AND CMAKE_LIBRARY_ARCHITECTURE
   AND EXISTS /etc/debian_version AND NOT WIN32)
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH "object code libraries")
endif()
include(GNUInstallDirs)

# kxd and its descriptors: kxd finds them from its own folder
# (tools/kxd/cli/installed_descriptors.h).
set(KXDLL_INSTALL_DESCRIPTORDIR ${CMAKE_INSTALL_DATADIR}/kxdll/descriptors)
set(KXDLL_INSTALL_FULL_DESCRIPTORDIR ${CMAKE_INSTALL_FULL_DATADIR}/kxdll/descriptors)
# The documents, README and LICENSE, named after kxd's package.
set(KXDLL_INSTALL_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/kxd)

file(RELATIVE_PATH _kx_sysconf ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_SYSCONFDIR})
if(_kx_sysconf MATCHES "^\\.\\.")
  set(KXDLL_INSTALL_CONFDIR ${CMAKE_INSTALL_FULL_SYSCONFDIR}/kxd)
else()
  set(KXDLL_INSTALL_CONFDIR ${CMAKE_INSTALL_SYSCONFDIR}/kxd)
endif()

if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(_kx_unitdir /lib/systemd/system)
else()
  set(_kx_unitdir lib/systemd/system)
endif()
set(KXDLL_INSTALL_UNITDIR ${_kx_unitdir} CACHE STRING
    "where kxd onvif's systemd unit is installed (relative: below the prefix)")
