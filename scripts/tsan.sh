#!/usr/bin/env bash
# Builds the tests with ThreadSanitizer (build/tsan) and runs those that cross threads: the
# download engine and its races, the digest thread, the queues, the curl transport, the
# request path, the JSON stream and the async kit. Not part of the test command: a build of
# its own, run by hand.
#
#   scripts/tsan.sh [ctest regex]   (default: the tests named above)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

tests=(tst_livedownload tst_firmwarefetcher tst_firmwarefetcherraces tst_backgrounddigest tst_downloadqueue tst_livedownloadqueue
  tst_curlaccessmanager tst_trustedrequest tst_jsondocumentstream tst_jsonobjectstream tst_async)
regex=${1:-^($(IFS='|'; echo "${tests[*]}"))\$}

build=build/tsan
launcher=()
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
  -DVELTRANE_SANITIZE=thread -DVELTRANE_UNITY=ON "${launcher[@]}" >/dev/null
# The programs that hold those tests (a folder's tests are one program), read from the test
# lists CMake wrote (ctest names no command before its program is built).
targets=$(python3 - "$build" "$regex" <<'PY'
import pathlib, re, sys
build, wanted = pathlib.Path(sys.argv[1]), re.compile(sys.argv[2])
found = set()
for listing in build.rglob("CTestTestfile.cmake"):
    for name, program in re.findall(r'add_test\(\[=\[(\w+)\]=\] "([^"]+)"', listing.read_text()):
        if wanted.search(name) and "/Tests/" in program:
            found.add(pathlib.Path(program).name)
print(" ".join(sorted(found)))
PY
)
cmake --build "$build" --parallel "$(nproc)" --target $targets

export QT_QPA_PLATFORM=offscreen
# Qt is not built with the sanitizer and its locks are futexes the sanitizer does not model:
# the hand-off of a job through Qt (thread pool, queued call) and Qt's own buffers are
# suppressed (Tests/tsan.supp); what our code shares between threads still shows. Processes
# are started from a threaded test, which the sanitizer allows with die_after_fork=0.
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:suppressions=$PWD/Tests/tsan.supp}"
(cd "$build" && ctest --output-on-failure --timeout 600 -R "$regex")
