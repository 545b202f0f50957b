#!/usr/bin/env bash
# Builds the libFuzzer targets of Tests/Fuzz with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer, build/fuzz) and runs each of them in turn.
#
#   scripts/fuzz.sh [seconds] [name...]
#                               fuzz every target (or the ones named) for that long
#                               (default 60)
#   scripts/fuzz.sh --smoke     run every target over its seeds and regressions, then
#                               fuzz it for 2 s from a fixed seed: proof that they build and
#                               pass, the same on every run (the test command runs this)
#   scripts/fuzz.sh --build-only  build the smoke run's targets and stop
#
# A campaign's targets are optimised (-O1, build/fuzz); the smoke run's are not (-O0,
# build/fuzz-smoke): they compile in about half the time and run only briefly.
#
# A target whose format has keywords has a libFuzzer dictionary in
# Tests/Fuzz/dictionaries/<name>.dict.
#
# A target's growing corpus lives in build/fuzz/corpus/<name> (build/fuzz-smoke/… for the
# smoke run); its seeds in Tests/Fuzz/corpus/<name> are not written to. An input that fails
# is saved as build/fuzz/findings/<name>/crash-… (or timeout-…, oom-…) and the run stops with a
# failure: mend the fault and add the input to Tests/Fuzz/regressions/<name>/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
seed=()
buildOnly=false
build=build/fuzz
optimisation=-O1
if [ "${1:-}" = "--build-only" ]; then
  buildOnly=true
  build=build/fuzz-smoke
  optimisation=-O0
elif [ "${1:-}" = "--smoke" ]; then
  seconds=2
  seed=(-seed=1)
  build=build/fuzz-smoke
  optimisation=-O0
  shift
elif [ -n "${1:-}" ]; then
  seconds=$1
  shift
fi
only=("$@")

compiler=""
for candidate in clang++ clang++-14; do
  if command -v "$candidate" >/dev/null; then compiler=$candidate; break; fi
done
if [ -z "$compiler" ]; then
  echo "fuzz: no clang++; run scripts/setup.sh" >&2
  exit 2
fi

launcher=()
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
# Line tables: findings name their lines.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE= -DCMAKE_CXX_FLAGS="$optimisation -gline-tables-only" \
  -DCMAKE_CXX_COMPILER="$compiler" -DVELTRANE_FUZZ=ON -DVELTRANE_TESTS=OFF -DVELTRANE_UNITY=ON "${launcher[@]}" >/dev/null
cmake --build "$build" --target veltrane_fuzz_targets --parallel "${FUZZ_JOBS:-$(nproc)}"
if $buildOnly; then exit 0; fi

export QT_QPA_PLATFORM=offscreen
# Leaks of Qt's caches are not findings; the sanitizers stop at the first real error.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

status=0
for source in Tests/Fuzz/fuzz_*.cpp; do
  name=$(basename "$source" .cpp)
  name=${name#fuzz_}
  if [ ${#only[@]} -gt 0 ] && [[ ! " ${only[*]} " =~ " $name " ]]; then continue; fi
  corpus="$build/corpus/$name"
  findings="$build/findings/$name"
  mkdir -p "$corpus" "$findings"
  seeds=("Tests/Fuzz/corpus/$name")
  if [ -d "Tests/Fuzz/regressions/$name" ]; then seeds+=("Tests/Fuzz/regressions/$name"); fi
  options=()
  if [ -f "Tests/Fuzz/dictionaries/$name.dict" ]; then options+=(-dict="Tests/Fuzz/dictionaries/$name.dict"); fi
  log="$build/fuzz-$name.log"
  started=$(date +%s)
  if "$build/Tests/Fuzz/fuzz_$name" "$corpus" "${seeds[@]}" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=4096 -artifact_prefix="$findings/" -print_final_stats=1 "${seed[@]}" "${options[@]}" >"$log" 2>&1; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
    echo "fuzz: $name passed ($runs runs in $(($(date +%s) - started)) s)"
  else
    echo "fuzz: $name FAILED; the input is in $findings/, the log in $log:" >&2
    tail -n 40 "$log" >&2
    status=1
  fi
done
exit $status
