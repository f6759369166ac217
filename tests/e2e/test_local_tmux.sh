#!/usr/bin/env bash
# "tanglemat LOCAL" on a real terminal: the door runs in a detached tmux pane (80 x 25) as the
# sysop's console, waits at a continue prompt, F10 opens the sysop chat and Escape closes it,
# and F8 puts the caller out through the orderly close with exit code 0.
# Usage: test_local_tmux <tanglemat> <build dir>
# Exit 77 (skipped) only when the door shows nothing at all on the terminal (no renderer).
set -euo pipefail

door=${1:?usage: test_local_tmux <tanglemat> [build dir]}
[ -x "$door" ] || { echo "FAIL: $door is not built"; exit 1; }
door=$(cd "$(dirname "$door")" && pwd)/$(basename "$door")
source "$(dirname "$0")/tmux_helpers.sh"
tmux_setup local
play_folder
pane=door

tm new-session -d -s door -x 80 -y 25 -c "$play" \
  "sh -c 'ASAN_OPTIONS=detect_leaks=0 \"$door\" LOCAL; echo EXIT=\$? > \"$work/exit\"'"

if ! seen_match 'Press|Continue' 50; then
  if [ -z "$(tr -d '[:space:]' <<<"$screen")" ] && [ ! -e "$work/exit" ]; then
    echo "SKIP: the door draws nothing on the terminal (no sysop renderer in this build)"
    exit 77
  fi
  fail "no continue prompt on screen:"
  printf '%s\n' "$screen"
  exit 1
fi

keys F10
seen_match 'Sysop CHAT active at [0-9][0-9]:[0-9][0-9]' 30 || fail "F10 did not open the chat"
keys h i Enter
seen_match '^hi' 30 || fail "the chat line did not appear"
keys Escape
seen_match 'Sysop CHAT ended at [0-9][0-9]:[0-9][0-9]' 30 || fail "Escape did not end the chat"
# The chat ends with its own continue prompt.
seen_match 'Press' 30 || fail "no continue prompt after the chat"
keys Enter

sleep 0.3
keys F8
for _ in $(seq 50); do
  [ -e "$work/exit" ] && break
  sleep 0.1
done
if [ -e "$work/exit" ]; then
  [ "$(cat "$work/exit")" = "EXIT=0" ] || fail "exit code: $(cat "$work/exit")"
else
  fail "F8 did not end the door"
  capture
  printf '%s\n' "$screen"
fi
[ ! -e "$play/LINTEL.ERR" ] || fail "LINTEL.ERR written: $(cat "$play/LINTEL.ERR")"

finish
