#!/bin/sh
# Runs one test program on a private X server (Xvfb) with a private session bus, on the xcb
# platform, so the tray icon speaks the StatusNotifierItem protocol to the test's own
# stand-in watcher. Where Xvfb or the bus is missing, the program runs as it is and skips
# its live checks with the reason.
set -eu
if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v dbus-run-session >/dev/null 2>&1; then
  exec "$@"
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb dbus-run-session -- "$@"
