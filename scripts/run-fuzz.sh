#!/usr/bin/env bash
# Builds the drop-file fuzz targets in build-fuzz and runs each for a bounded time over its
# corpus (tests/fuzz/corpus/<reader>/). New inputs that widen coverage go to build-fuzz, not
# the checked-in corpus; a crash leaves its input in build-fuzz/crashes and fails the run.
# Usage: scripts/run-fuzz.sh [seconds per target, default 20]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"
CXX="${CXX:-clang++}" cmake -S . -B build-fuzz -DTANGLEMAT_FUZZ=ON -DTANGLEMAT_WERROR=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
readers=(pcboard_sys users_sys door_sys callinfo_bbs dorinfo_def sfdoors_dat userinfo_dat
         gtuser_bbs tribbs_sys door32_sys)
cmake --build build-fuzz -j"$(nproc)" --target "${readers[@]/#/fuzz_}"
mkdir -p build-fuzz/crashes
status=0
for reader in "${readers[@]}"; do
  work="build-fuzz/corpus/$reader"
  mkdir -p "$work"
  echo "== fuzz_$reader for ${seconds}s"
  if ! build-fuzz/tests/fuzz/fuzz_"$reader" -max_total_time="$seconds" -max_len=16384 \
      -artifact_prefix=build-fuzz/crashes/"$reader"- -print_final_stats=0 \
      "$work" "tests/fuzz/corpus/$reader" >"build-fuzz/fuzz_$reader.log" 2>&1; then
    echo "fuzz_$reader failed; see build-fuzz/fuzz_$reader.log and build-fuzz/crashes/"
    tail -n 30 "build-fuzz/fuzz_$reader.log"
    status=1
  fi
done
exit "$status"
