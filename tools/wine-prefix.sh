#!/usr/bin/env bash
# Makes the Wine prefix of a build folder once, before anything runs in it:
# the first start of Wine takes many seconds. Usage: tools/wine-prefix.sh BUILD_DIR
set -euo pipefail
. "$(dirname "$0")/wine-env.sh" "$1"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -u >/dev/null 2>&1
fi
wineserver -w
