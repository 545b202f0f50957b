#!/usr/bin/env bash
# Checks that every tracked C++ file is formatted as .clang-format says, and names the ones
# that are not. scripts/format-check.sh --fix formats them in place instead.
# The formatter is pinned to one version (a different one formats differently); setup.sh
# installs it.
set -euo pipefail
cd "$(dirname "$0")/.."
formatter=clang-format-19
if ! command -v "$formatter" >/dev/null; then
  echo "format-check: $formatter is missing; run scripts/setup.sh" >&2
  exit 2
fi
mapfile -t files < <(git ls-files -- '*.h' '*.cpp')
if [ "${1:-}" = "--fix" ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 40 -P "$(nproc)" "$formatter" -i
  exit 0
fi
# One file a line on standard output: those the formatter would change.
mapfile -t flagged < <(printf '%s\0' "${files[@]}" | xargs -0 -n 1 -P "$(nproc)" sh -c \
  "$formatter --dry-run --Werror \"\$0\" >/dev/null 2>&1 || echo \"\$0\"" | sort)
if [ "${#flagged[@]}" -gt 0 ]; then
  printf '%s\n' "${flagged[@]}"
  echo "format-check: ${#flagged[@]} of ${#files[@]} files are not formatted; scripts/format-check.sh --fix formats them" >&2
  exit 1
fi
echo "format-check: ${#files[@]} files formatted"
