#!/usr/bin/env bash
# Installs what is missing, builds Veltrane (Release) with its desktop widget, puts the
# widget's entry into the user's applications folder and starts Veltrane.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build=build/release
# The same configuration that scripts/test.sh tests.
scripts/configure-release.sh
cmake --build "$build" --parallel "$(nproc)" --target Veltrane Statuslet
"$build/Veltrane.app/Contents/PlugIns/Statuslet.appex/Contents/MacOS/Statuslet" --install-desktop-entry >/dev/null
# The entry that hands veltrane:// links to this build.
applications="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$applications"
install -m 0644 "$build/Veltrane.app/Contents/Resources/veltrane.desktop" "$applications/veltrane.desktop"
if command -v xdg-mime >/dev/null; then xdg-mime default veltrane.desktop x-scheme-handler/veltrane; fi
if command -v update-desktop-database >/dev/null; then update-desktop-database "$applications" >/dev/null 2>&1 || true; fi
exec "$build/Veltrane.app/Contents/MacOS/Veltrane" "$@"
