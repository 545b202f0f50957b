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
exec "$build/Veltrane.app/Contents/MacOS/Veltrane" "$@"
