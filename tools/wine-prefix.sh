#!/usr/bin/env bash
# Makes the Wine prefix of a build folder once, before anything runs in it:
# the first start of Wine takes many seconds. Usage: tools/wine-prefix.sh BUILD_DIR
set -euo pipefail
# shellcheck source=SCRIPTDIR/wine-env.sh
. "$(dirname "$0")/wine-env.sh" "$1"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -u >/dev/null 2>&1
  # The prefix is whole once its server has ended and written it out.
  wineserver -w
fi
