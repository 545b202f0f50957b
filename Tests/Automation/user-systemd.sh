#!/bin/sh
# Runs a test program beside a systemd user manager of its own, never the developer's: in a
# private mount namespace with a tmpfs on /run (holding /run/systemd/system, so the manager
# takes itself for a booted system's), a temporary HOME and XDG_RUNTIME_DIR.
#   user-systemd.sh <test program> [arguments]
# Exits 77 (a skip) with the reason when no such manager can be started here.
set -u

skip() {
    echo "SKIP: $*"
    exit 77
}

manager=/usr/lib/systemd/systemd

if [ "${VELTRANE_USER_SYSTEMD_INNER:-}" != 1 ]; then
    command -v unshare >/dev/null 2>&1 || skip "unshare is not installed (util-linux)"
    command -v systemctl >/dev/null 2>&1 || skip "systemctl is not installed"
    [ -x "$manager" ] || skip "$manager is not installed"
    unshare -m --propagation private true 2>/dev/null || skip "no private mount namespace here (needs root)"
    VELTRANE_USER_SYSTEMD_INNER=1 exec unshare -m --propagation private sh "$0" "$@"
fi

mount -t tmpfs -o mode=0755 veltrane-run /run 2>/dev/null || skip "cannot mount a tmpfs on /run"
mkdir -p /run/systemd/system
work=$(mktemp -d /tmp/veltrane-user-systemd.XXXXXX) || skip "no temporary folder"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_STATE_HOME="$HOME/.local/state"
export XDG_RUNTIME_DIR="/run/user/$(id -u)"
unset DBUS_SESSION_BUS_ADDRESS
mkdir -p "$HOME" && chmod 0700 "$HOME"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 0700 "$XDG_RUNTIME_DIR"

"$manager" --user >"$work/manager.log" 2>&1 &
pid=$!
tries=0
until systemctl --user is-system-running >/dev/null 2>&1 || [ "$(systemctl --user is-system-running 2>/dev/null)" = degraded ]; do
    tries=$((tries + 1))
    if [ $tries -gt 150 ] || ! kill -0 "$pid" 2>/dev/null; then
        sed 's/^/manager: /' "$work/manager.log"
        kill "$pid" 2>/dev/null
        skip "the systemd user manager did not start"
    fi
    sleep 0.1
done

VELTRANE_USER_SYSTEMD=1 "$@"
status=$?
systemctl --user exit >/dev/null 2>&1 || kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
exit $status
