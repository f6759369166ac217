#!/usr/bin/env bash
# Measures what writers killed with SIGKILL in the middle of ReplaceFileContents leave behind.
# Usage: scripts/measure-replace-kill.sh [kills] [platform/files.cpp to measure]
set -euo pipefail
cd "$(dirname "$0")/.."
kills=${1:-300}
files_cpp=${2:-platform/files.cpp}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
c++ -std=c++20 -O2 -I. -o "$work/replace_kill_check" scripts/replace_kill_check.cpp "$files_cpp" \
  platform/number_text.cpp
mkdir "$work/folder"
"$work/replace_kill_check" "$work/folder" "$kills"
