#!/usr/bin/env bash
# Installs every Debian package that building, testing and benchmarking Veltrane needs.
# Safe to run again: it installs only what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-httpserver-dev qt6-l10n-tools
  libqt6opengl6-dev libgl-dev
  qcoro-qt6-dev qtkeychain-qt6-dev
  libssl-dev liblzma-dev libudev-dev
  # The Trash: GIO puts files in the desktop's Trash as file managers do.
  libglib2.0-dev
  # The transport of the catalogue service's GETs (OpenSSL flavour, as Qt's TLS).
  libcurl4-openssl-dev
  # The event parser under the JSON kit's piecewise reader (headers only).
  rapidjson-dev
  # A simulated udev and sysfs for the test of the live USB monitor.
  umockdev libumockdev-dev
  openssl xz-utils zip unzip python3 procps ccache
  # The linker of the build (several times faster than ld at linking the test programs).
  mold
  # The outside tools the catalogue benchmarks measure against.
  curl jq
  # The loopback of the namespaces in which the application meets a local stand-in for its
  # hosts (Tests/App/fixed-hosts.sh, bench/download-app).
  iproute2
  # The formatter version scripts/format-check.sh is pinned to; the default clang-format (14)
  # breaks the rows of test tables between adjacent string literals.
  clang-format-19
  # The compiler and runtime of the libFuzzer targets (scripts/fuzz.sh): libFuzzer and the
  # sanitizers' runtimes come with libclang-rt.
  clang-14 libclang-rt-14-dev
  fonts-dejavu-core
  dbus dbus-x11 gnome-keyring libsecret-1-0
  # Access-control lists: reading them in the launch-agent file store, setting them in its tests.
  libacl1-dev acl
  # The launch agent on Linux is a systemd user timer; its live test starts a user manager
  # of its own in a private mount namespace (unshare) and checks calendars (systemd-analyze).
  systemd util-linux
  # The wake schedule on Linux asks for administrator rights through polkit.
  pkexec
  # The desktop widget: libxcb for its window state on X11, the checker of its desktop
  # entries, and an X server, a window manager and xprop for its live window test.
  libxcb1-dev desktop-file-utils xvfb openbox x11-utils
  # The update image's stand-ins for hdiutil and ditto (extraction and bundle copy).
  libarchive-dev
  # Opening veltrane:// links through the desktop entry (xdg-open, xdg-mime) and its live test.
  xdg-utils
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
