#!/usr/bin/env bash
# Builds the tests with ThreadSanitizer (build/tsan) and runs those that cross threads: the
# download engine and its races, the queues, the curl transport, the request path, the JSON
# stream and the async kit. Not part of the test command: a build of its own, run by hand.
#
#   scripts/tsan.sh [ctest regex]   (default: the tests named above)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

tests=(tst_livedownload tst_firmwarefetcher tst_firmwarefetcherraces tst_downloadqueue tst_livedownloadqueue
  tst_curlaccessmanager tst_trustedrequest tst_jsondocumentstream tst_jsonobjectstream tst_async)
regex=${1:-^($(IFS='|'; echo "${tests[*]}"))\$}

build=build/tsan
launcher=()
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
  -DVELTRANE_SANITIZE=thread -DVELTRANE_UNITY=ON "${launcher[@]}" >/dev/null
targets=$(cd "$build" && ctest -N -R "$regex" | sed -n 's/^ *Test *#[0-9]*: //p')
cmake --build "$build" --parallel "$(nproc)" --target $targets

export QT_QPA_PLATFORM=offscreen
# Qt is not built with the sanitizer: what it synchronises inside its own library (queued
# signals, its thread pool, its mutexes' slow path) is invisible here, so reports whose
# every frame of one side is Qt's are suppressed (Tests/tsan.supp); ours still show.
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/Tests/tsan.supp}"
(cd "$build" && ctest --output-on-failure --timeout 600 -R "$regex")
