#!/usr/bin/env bash
# Builds every benchmark of bench/ (Release) in build-bench and runs them, or the one named:
#   tanglemat_bench  finding the caller, both scoreboards and the opponent list on 10,000 and
#                    100,000 wrestlers, the first board's first page on 1,000 to 1,000,000
#                    wrestlers of 3 distinct scores beside the floor of reading, sorting and
#                    writing the same file, the sort beside std::sort, and the peak memory of a
#                    fresh process showing the boards on 2, 100,000 and 1,000,000 wrestlers and
#                    on a 1 GB sparse player.dat
#   bout_bench       appending a bout to a full bout log, and the news screen's scan of it
#   circuit_bench    a toss of bundles from 10 boards: 10,000 events and 100,000 cards, 10,000
#                    events and 10,000 cards, 100,000 cards alone; CPU time and peak memory of
#                    the toss's own process
#   line_bench       the line's and the clock's cost per byte of a flood from the caller
#   input_flood      the CPU the input loop spends on a flood, at each kind of prompt
#   caller_bench     bench/caller_bench.py: what a caller feels (first byte, title, a screen
#                    after a key on a pty and on TCP, the echo's bytes, a lone door's memory)
#                    beside the floor, bench/floor.c; other doors to measure in the same run (an
#                    older build) may be named in TANGLEMAT_BENCH_DOORS
# Usage: scripts/run-bench.sh [program] [arguments]; the arguments go to the Google Benchmark
# programs (to input_flood only when it is named); JOBS sets the build's parallel jobs. For example
#   scripts/run-bench.sh tanglemat_bench --benchmark_filter=PeakMemory
set -euo pipefail
cd "$(dirname "$0")/.."
programs=(tanglemat_bench bout_bench circuit_bench line_bench input_flood caller_bench)
if [ $# -gt 0 ] && [[ " ${programs[*]} " == *" $1 "* ]]; then
  programs=("$1")
  shift
fi
# Without -Werror: GCC 12's -O3 sees a false -Wrestrict in std::string's operator+.
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTANGLEMAT_BENCH=ON -DBUILD_TESTING=OFF \
  -DTANGLEMAT_WERROR=OFF >/dev/null
targets=()
for program in "${programs[@]}"; do
  if [ "$program" = caller_bench ]; then targets+=(tanglemat bench_floor); else targets+=("$program"); fi
done
cmake --build build-bench -j"${JOBS:-$(nproc)}" --target "${targets[@]}"
for program in "${programs[@]}"; do
  echo "== $program"
  if [ "$program" = caller_bench ]; then
    # shellcheck disable=SC2086
    /usr/bin/python3 bench/caller_bench.py build-bench/bench_floor ${TANGLEMAT_BENCH_DOORS:-} \
      build-bench/tanglemat
  elif [ "$program" = input_flood ] && [ ${#programs[@]} -gt 1 ]; then
    build-bench/input_flood
  else
    build-bench/"$program" "$@"
  fi
done
