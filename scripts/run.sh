#!/usr/bin/env bash
# Installs what is missing, builds Veltrane (Release) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build=build/release
# The same configuration that scripts/test.sh tests.
scripts/configure-release.sh
cmake --build "$build" --parallel "$(nproc)" --target Veltrane
exec "$build/Veltrane.app/Contents/MacOS/Veltrane" "$@"
