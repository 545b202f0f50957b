#!/bin/sh
# Runs one test program inside a private session bus with a freshly made, unlocked keyring,
# so a keychain test never touches the user's own keyring. Where the bus or the keyring
# daemon is missing, the program runs as it is and skips its live checks with the reason.
set -eu
if ! command -v dbus-run-session >/dev/null 2>&1 || ! command -v gnome-keyring-daemon >/dev/null 2>&1; then
  exec "$@"
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT INT TERM
mkdir -m 700 "$scratch/run"
export HOME="$scratch" XDG_RUNTIME_DIR="$scratch/run" XDG_DATA_HOME="$scratch/data"
# The keyring daemon makes the login keyring without asking when it is handed a password.
dbus-run-session -- sh -c 'printf "veltrane-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null || true; exec "$@"' keychain-session "$@"
