#!/usr/bin/env bash
# Installs the Debian packages a job needs, when any is missing; nothing else.
#   run      build and play the door (play.sh, cmake --install)
#   test     run, and build and run every test (test.sh): GoogleTest, the terminals, tools,
#            browser and mailer (binkd) the end-to-end tests drive, and what the package test
#            builds and checks with
#   package  run, and make the Debian package (scripts/build-deb.sh)
#   bench    run, and the benchmarks (scripts/run-bench.sh)
#   lint     CI's checks that need no build: the include fence, clang-format, clang-tidy, the
#            scripts' linters (shellcheck, pyflakes)
#   fuzz     the fuzzers' compiler (scripts/run-fuzz.sh)
# Usage: scripts/install-deps.sh JOB... (test when none is named)
set -euo pipefail
run=(cmake g++ make libncurses-dev)
package=("${run[@]}" dpkg-dev file lintian)
declare -A jobs=(
  [run]="${run[*]}"
  [test]="${package[*]} libgtest-dev tmux python3 python3-pyte telnet socat chromium binkd"
  [package]="${package[*]}"
  [bench]="${run[*]} libbenchmark-dev"
  [lint]="python3 clang-format clang-tidy shellcheck pyflakes3"
  [fuzz]="cmake make clang libclang-rt-dev"
)
[ $# -gt 0 ] || set -- test
wanted=()
for job in "$@"; do
  if [ -z "${jobs[$job]+set}" ]; then
    echo "install-deps.sh: no job '$job' (run, test, package, bench, lint, fuzz)" >&2
    exit 2
  fi
  read -ra list <<<"${jobs[$job]}"
  wanted+=("${list[@]}")
done
missing=()
for p in "${wanted[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
