#!/usr/bin/env bash
# Installs what is missing, checks the formatting, then builds and runs every test twice:
#   1. with AddressSanitizer, UndefinedBehaviorSanitizer and warnings as errors (build/test,
#      with the benchmark programs, so they keep compiling);
#   2. as scripts/run.sh builds the application users run: Release, no sanitizer
#      (build/release), so a fault only the optimised build shows fails the run too.
# Last it builds the fuzz targets with clang and runs each over its seeds and briefly
# (scripts/fuzz.sh --smoke).
set -euo pipefail
cd "$(dirname "$0")/.."
started=$(date +%s)
scripts/setup.sh

# A file the formatter would change fails the run (scripts/format-check.sh --fix mends it).
scripts/format-check.sh

launcher=()
# Paths relative to the checkout, so another clone of the same tree reuses the cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
export QT_QPA_PLATFORM=offscreen

minutes() { echo "$(( ($(date +%s) - started) / 60 )) min $(( ($(date +%s) - started) % 60 )) s"; }

# Line tables (-g1) are all a sanitizer report needs; full debug information made every one
# of the ~170 test programs ~300 MB and the build outgrew the disk.
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DVELTRANE_SANITIZE=address \
  -DVELTRANE_WERROR=ON -DVELTRANE_BENCH=ON -DVELTRANE_UNITY=ON "${launcher[@]}" >/dev/null
cmake --build build/test --parallel "$(nproc)"
echo "test: sanitizer build ready after $(minutes)"
(cd build/test && ctest --output-on-failure --parallel "$(nproc)" --timeout 300)
echo "test: sanitizer build passed after $(minutes)"

# The same configuration as scripts/run.sh.
scripts/configure-release.sh
cmake --build build/release --parallel "$(nproc)"
echo "test: release build ready after $(minutes)"
(cd build/release && ctest --output-on-failure --parallel "$(nproc)" --timeout 300)
echo "test: release build passed after $(minutes)"

scripts/fuzz.sh --smoke
echo "test: all passed after $(minutes)"
