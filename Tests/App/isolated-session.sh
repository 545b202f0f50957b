#!/bin/sh
# Runs one test program with no way out of the machine (a network namespace of its own,
# with only a loopback that stays down) and a private session bus, and says so through
# VELTRANE_ISOLATED_SESSION. Without the bus or the rights to make the namespace the program
# runs as it is and skips its checks with the reason.
set -eu
if ! command -v dbus-run-session >/dev/null 2>&1 || ! unshare --net true 2>/dev/null; then
  exec "$@"
fi
export VELTRANE_ISOLATED_SESSION=1
exec unshare --net -- dbus-run-session -- "$@"
