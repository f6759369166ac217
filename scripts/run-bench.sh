#!/usr/bin/env bash
# Builds the benchmarks (Release) in build-bench and runs them: finding the caller, both
# scoreboards and the opponent list on 10,000 and 100,000 wrestlers, the first board's first
# page on 1,000 to 1,000,000 wrestlers of 3 distinct scores beside the floor of reading,
# sorting and writing the same file, the sort beside std::sort, and the peak memory of a fresh
# process showing the boards on 2, 100,000 and 1,000,000 wrestlers and on a 1 GB sparse
# player.dat. Extra arguments go to the benchmark, for example
#   scripts/run-bench.sh --benchmark_filter=PeakMemory
# Then bench/caller_bench.py: what a caller feels (first byte, title, a screen after a key on a
# pty and on TCP, the echo's bytes, a lone door's memory) beside the floor, bench/floor.c. Other
# doors to measure in the same run (an older build) may be named in TANGLEMAT_BENCH_DOORS.
set -euo pipefail
cd "$(dirname "$0")/.."
# Without -Werror: GCC 12's -O3 sees a false -Wrestrict in std::string's operator+.
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTANGLEMAT_BENCH=ON -DBUILD_TESTING=OFF \
  -DTANGLEMAT_WERROR=OFF >/dev/null
cmake --build build-bench -j"$(nproc)" --target tanglemat_bench tanglemat bench_floor
build-bench/tanglemat_bench "$@"
# shellcheck disable=SC2086
exec /usr/bin/python3 bench/caller_bench.py build-bench/bench_floor ${TANGLEMAT_BENCH_DOORS:-} \
  build-bench/tanglemat
