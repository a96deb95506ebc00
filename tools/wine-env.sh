#!/usr/bin/env bash
# What runs Wine headless in a build folder's own prefix, written here only:
# cmake/wine.cmake runs the build's Windows programs through this script.
#   . tools/wine-env.sh BUILD_DIR            exports it, for a script's wine calls
#   tools/wine-env.sh BUILD_DIR COMMAND...   runs COMMAND with it
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
fi
# The folder is found first: inside `export`, a failing cd would go unseen.
wine_build_dir=$(cd "${1:?usage: . tools/wine-env.sh BUILD_DIR, or tools/wine-env.sh BUILD_DIR COMMAND...}" && pwd)
export WINEPREFIX="$wine_build_dir/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  shift
  exec "$@"
fi
