# Sourced: `. tools/wine-env.sh BUILD_DIR` exports what runs Wine headless in
# the build folder's own prefix. cmake/wine.cmake sets the same for CTest.
# (The folder is found first: inside `export`, a failing cd would go unseen.)
wine_build_dir=$(cd "${1:?usage: . tools/wine-env.sh BUILD_DIR}" && pwd)
export WINEPREFIX="$wine_build_dir/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
