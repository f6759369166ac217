#!/usr/bin/env bash
# clang-tidy (.clang-tidy) over the project's .cpp files, in parallel, from the compile database
# of a build directory (default build/, configured by ./test.sh). Any finding fails the run.
# Usage: scripts/run-tidy.sh [build dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
[ -f "$build/compile_commands.json" ] || { echo "no $build/compile_commands.json: build first"; exit 1; }
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# run-clang-tidy's own exit status is not kept on every version: the findings decide.
# gcc-only warning flags in the database (-Wno-restrict) are not clang's concern.
run-clang-tidy -p "$build" -j"$(nproc)" -quiet -extra-arg=-Wno-unknown-warning-option "$PWD/(platform|serial|dropfiles|door|game|tests|bench)/" \
  >"$log" 2>&1 || true
if grep -qE "(error|warning): " "$log"; then
  grep -E -A3 "(error|warning): " "$log" | sed "s|$PWD/build[^/]*/include/[a-z_]*/|$PWD/|"
  exit 1
fi
echo "clang-tidy: no findings in $(grep -c '"file"' "$build/compile_commands.json") files"
