#!/usr/bin/env bash
# Builds everything (Debug, in build/) and runs every test. With --sanitize: a separate
# AddressSanitizer and UndefinedBehaviorSanitizer build in build-asan/, without the package test
# (it builds a package of its own, which the sanitizers would not look into).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh test
dir=build
flags=(-DCMAKE_BUILD_TYPE=Debug -DTANGLEMAT_WERROR=ON -DBUILD_TESTING=ON)
select=()
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-asan
  flags+=(-DTANGLEMAT_SANITIZE=ON)
  select=(-LE package)
fi
cmake -S . -B "$dir" "${flags[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)"
cd "$dir"
ctest --output-on-failure -j"$(nproc)" "${select[@]}"
