#!/usr/bin/env bash
# Builds the benchmarks (Release) in build-bench and runs them: finding the caller, both
# scoreboards and the opponent list on 10,000 and 100,000 wrestlers, the first board's first
# page on 1,000 to 1,000,000 wrestlers of 3 distinct scores beside the floor of reading,
# sorting and writing the same file, the sort beside std::sort, and the peak memory of a fresh
# process showing the boards on 2, 100,000 and 1,000,000 wrestlers and on a 1 GB sparse
# player.dat. Extra arguments go to the benchmark, for example
#   scripts/run-bench.sh --benchmark_filter=PeakMemory
set -euo pipefail
cd "$(dirname "$0")/.."
# Without -Werror: GCC 12's -O3 sees a false -Wrestrict in std::string's operator+.
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTANGLEMAT_BENCH=ON -DBUILD_TESTING=OFF \
  -DTANGLEMAT_WERROR=OFF >/dev/null
cmake --build build-bench -j"$(nproc)" --target tanglemat_bench
cmake --build build-bench -j"$(nproc)" --target bout_bench
build-bench/bout_bench "$@"
exec build-bench/tanglemat_bench "$@"
