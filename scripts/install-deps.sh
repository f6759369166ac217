#!/usr/bin/env bash
# Installs the Debian packages the door needs to build and test, when any is missing.
set -euo pipefail
packages=(cmake g++ make libgtest-dev libbenchmark-dev libncurses-dev tmux python3 python3-pyte clang
          libclang-rt-dev clang-format clang-tidy telnet)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
