#!/usr/bin/env bash
# Builds the fuzz targets (tests/fuzz/targets.cmake) in build-fuzz and runs each for a bounded
# time over its corpus (tests/fuzz/corpus/<name>/, where there is one). New inputs that widen
# coverage go to build-fuzz, not the checked-in corpus; a crash leaves its input in
# build-fuzz/crashes and fails the run.
# Usage: scripts/run-fuzz.sh [seconds per target, default 20]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"
CXX="${CXX:-clang++}" cmake -S . -B build-fuzz -DTANGLEMAT_FUZZ=ON -DTANGLEMAT_WERROR=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
mapfile -t targets <build-fuzz/fuzz_targets.txt
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]/#/fuzz_}"
mkdir -p build-fuzz/crashes
status=0
for target in "${targets[@]}"; do
  work="build-fuzz/corpus/$target"
  mkdir -p "$work"
  corpus=("$work")
  [ -d "tests/fuzz/corpus/$target" ] && corpus+=("tests/fuzz/corpus/$target")
  echo "== fuzz_$target for ${seconds}s"
  if ! build-fuzz/tests/fuzz/fuzz_"$target" -max_total_time="$seconds" -max_len=16384 \
      -artifact_prefix=build-fuzz/crashes/"$target"- -print_final_stats=0 \
      "${corpus[@]}" >"build-fuzz/fuzz_$target.log" 2>&1; then
    echo "fuzz_$target failed; see build-fuzz/fuzz_$target.log and build-fuzz/crashes/"
    tail -n 30 "build-fuzz/fuzz_$target.log"
    status=1
  fi
done
exit "$status"
