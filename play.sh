#!/usr/bin/env bash
# Builds the door and starts a local session in play/, which holds the display files.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target tanglemat >/dev/null
mkdir -p play
cp -n data/* play/ 2>/dev/null || true
cd play
exec ../build/tanglemat LOCAL "$@"
