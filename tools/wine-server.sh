#!/usr/bin/env bash
# One Wine server for a build folder's whole test run, and Wine's own
# services started once:
#   tools/wine-server.sh BUILD_DIR start   makes the prefix if need be, starts them
#   tools/wine-server.sh BUILD_DIR stop    ends them
# Without it, each program's call starts a server and services that outlive
# the program by seconds, holding its output pipes, which a test reads to
# their end: each call then waits for them. Started here, they hold none.
set -euo pipefail
tools=$(dirname "$0")
case "${2:-}" in
  start)
    "$tools/wine-prefix.sh" "$1"
    "$tools/wine-env.sh" "$1" sh -c 'wineserver -p && wineboot' </dev/null >/dev/null 2>&1
    ;;
  stop)
    "$tools/wine-env.sh" "$1" sh -c 'wineserver -k; wineserver -w' </dev/null >/dev/null 2>&1 || true
    ;;
  *) echo "usage: $0 BUILD_DIR start|stop" >&2; exit 2 ;;
esac
