# Running cross-built Windows programs under Wine, headless, with a prefix of
# the build folder's own. MENUVOICE_WINE is the command prefix for script
# tests; CTest puts CMAKE_CROSSCOMPILING_EMULATOR before test executables.
# tools/wine-env.sh sets the same for the scripts.
find_program(WINE_PROGRAM wine REQUIRED)
set(MENUVOICE_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(MENUVOICE_WINE
  env WINEPREFIX=${MENUVOICE_WINE_PREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
  ${WINE_PROGRAM}
)
set(CMAKE_CROSSCOMPILING_EMULATOR ${MENUVOICE_WINE})
