#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds Veltrane (and, so they keep
# compiling, the benchmark programs) with AddressSanitizer,
# UndefinedBehaviorSanitizer and warnings as errors, and runs every test; then builds the
# fuzz targets with clang and runs each over its seeds and briefly (scripts/fuzz.sh --smoke).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

# A file the formatter would change fails the run (scripts/format-check.sh --fix mends it).
scripts/format-check.sh

build=build/test
launcher=()
# Paths relative to the checkout, so another clone of the same tree reuses the cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
# Line tables (-g1) are all a sanitizer report needs; full debug information made every one
# of the ~170 test programs ~300 MB and the build outgrew the disk.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DVELTRANE_SANITIZE=ON -DVELTRANE_WERROR=ON -DVELTRANE_BENCH=ON "${launcher[@]}" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
export QT_QPA_PLATFORM=offscreen
(cd "$build" && ctest --output-on-failure --parallel "$(nproc)" --timeout 300)

scripts/fuzz.sh --smoke
