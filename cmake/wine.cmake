# wine for the cross build, with a prefix made once at build time (one
# custom command, so parallel runs never race to create it) and nothing that
# asks for mono, gecko or a display. The tests run under it, and the Windows
# package's descriptors are compiled by kxd.exe under it.
include_guard(GLOBAL)
find_program(KXDLL_WINE wine REQUIRED)
find_program(KXDLL_WINEBOOT wineboot REQUIRED)
find_program(KXDLL_WINESERVER wineserver REQUIRED)
set(KXDLL_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(KXDLL_WINE_ENV env WINEPREFIX=${KXDLL_WINEPREFIX} WINEARCH=win32 WINEDEBUG=-all
    "WINEDLLOVERRIDES=mscoree,mshtml=")
add_custom_command(OUTPUT ${KXDLL_WINEPREFIX}/system.reg
  COMMAND ${KXDLL_WINE_ENV} ${KXDLL_WINEBOOT} -i
  # The registry reaches the disk when the server ends.
  COMMAND ${KXDLL_WINE_ENV} ${KXDLL_WINESERVER} -w
  COMMENT "Creating the wine prefix")
add_custom_target(kxdll_wine_prefix ALL DEPENDS ${KXDLL_WINEPREFIX}/system.reg)
