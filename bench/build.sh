#!/usr/bin/env bash
# Builds one benchmark program in Release and prints its path: bench/build.sh <target>.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTRANE_TESTS=OFF -DVELTRANE_BENCH=ON -DVELTRANE_UNITY=ON >/dev/null
cmake --build "$build" --target "$1" >/dev/null
echo "$build/bench/src/$1"
