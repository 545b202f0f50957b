#!/usr/bin/env bash
# Configures build/release, the build users run: scripts/run.sh builds the application from
# it, scripts/test.sh the application and every test, with the same settings.
set -euo pipefail
cd "$(dirname "$0")/.."
launcher=()
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTRANE_UNITY=ON "${launcher[@]}" >/dev/null
