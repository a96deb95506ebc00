# Sourced: `. tools/wine-env.sh BUILD_DIR` exports what runs Wine headless in
# the build folder's own prefix. cmake/wine.cmake sets the same for CTest.
export WINEPREFIX="$(cd "$1" && pwd)/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
