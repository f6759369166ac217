#!/usr/bin/env bash
# Builds the door (Release, in build-release/, the build a sysop installs) and starts a local
# session in play/, which holds the display files.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh run
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build-release -j"$(nproc)" --target tanglemat >/dev/null
mkdir -p play
cp -n data/* play/ 2>/dev/null || true
cd play
exec ../build-release/tanglemat LOCAL "$@"
