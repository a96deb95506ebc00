# Running cross-built Windows programs under Wine, headless, with a prefix of
# the build folder's own, through tools/wine-env.sh, which holds that
# environment. MENUVOICE_WINE is the command prefix for script tests; CTest
# puts CMAKE_CROSSCOMPILING_EMULATOR before test executables.
find_program(WINE_PROGRAM wine REQUIRED)
set(MENUVOICE_WINE ${PROJECT_SOURCE_DIR}/tools/wine-env.sh ${CMAKE_BINARY_DIR} ${WINE_PROGRAM})
set(CMAKE_CROSSCOMPILING_EMULATOR ${MENUVOICE_WINE})
