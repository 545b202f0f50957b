#!/usr/bin/env bash
# Installs what is missing, builds Veltrane (Release) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTRANE_TESTS=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target Veltrane
exec "$build/Veltrane.app/Contents/MacOS/Veltrane" "$@"
