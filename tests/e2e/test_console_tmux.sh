#!/usr/bin/env bash
# The sysop's terminal end to end: console_demo draws through the kit inside a detached tmux
# pane (80 x 25); the pane must show the CP437 frame as Unicode, the text at its place and in
# its colours, the shell key must hand the terminal over and back, and the keys sent must come
# back as PC key codes. Then the same on a terminal named by its device path.
# Usage: test_console_tmux <tanglemat> <build dir>
set -uo pipefail

build_dir=${2:-${TANGLEMAT_BUILD_DIR:?}}
demo="$build_dir/console_demo"
[ -x "$demo" ] || { echo "FAIL: $demo is not built"; exit 1; }
source "$(dirname "$0")/tmux_helpers.sh"
tmux_setup console

tm new-session -d -s demo -x 80 -y 25 \
  "SHELL=/bin/sh PS1='# ' '$demo' '$work/keys.log'; echo \$? >'$work/status'" ||
  fail "tmux did not start the demo"

# The status row is drawn last.
pane=demo
seen "status │ line" || fail "the demo's screen did not appear"

pad="         "
[ "$(row 10)" = "$pad┌$(repeat ─ 59)┐" ] || fail "top edge: '$(row 10)'"
for r in 11 12 13 14 16 17 18 19; do
  [ "$(row $r)" = "$pad│$(repeat ' ' 59)│" ] || fail "row $r: '$(row $r)'"
done
[ "$(row 15)" = "$pad│$(repeat ' ' 24)Press a key$(repeat ' ' 24)│" ] || fail "row 15: '$(row 15)'"
[ "$(row 20)" = "$pad└$(repeat ─ 59)┘" ] || fail "bottom edge: '$(row 20)'"
[ "$(row 3)" = "    Tanglemat console check" ] || fail "row 3: '$(row 3)'"
[ "$(row 5)" = "    blinking and brown" ] || fail "row 5: '$(row 5)'"
[ "$(row 24)" = "status │ line" ] || fail "status row: '$(row 24)'"

# Colours: bright yellow text with a bright blue pair, the frame bright blue, red blinking on
# blue, brown on blue.
coloured=$(tm capture-pane -e -p -t demo)
crow() { sed -n "${1}p" <<<"$coloured"; }
[[ "$(crow 3)" == *$'\e[93mTanglemat \e[94mconsole\e[93m check'* ]] || fail "colours of row 3: $(crow 3 | cat -v)"
[[ "$(crow 10)" == *$'\e[94m┌'* ]] || fail "frame colour: $(crow 10 | cat -v | cut -c1-60)"
[[ "$(crow 5)" == *$'\e[5m'*$'\e[91m'*$'\e[44mblinking'* ]] || fail "blink on row 5: $(crow 5 | cat -v)"
[[ "$(crow 5)" == *$'\e[33m'*'brown'* ]] || fail "brown on row 5: $(crow 5 | cat -v)"

keys Up
keys F3
# F5: the shell gets the terminal, and the door's screen comes back when it ends.
keys F5
seen '#' || fail "no shell prompt after F5"
[[ "$screen" != *"Press a key"* ]] || fail "the door's screen stayed up under the shell"
# shellcheck disable=SC2016 # for the shell in the pane to expand
keys 'echo shell-$((6*7))' Enter
seen shell-42 || fail "the shell did not run the command"
keys exit Enter
seen "Key 3F00" || fail "the door's screen did not come back after the shell"
[ "$(row 10)" = "$pad┌$(repeat ─ 59)┐" ] || fail "top edge after the shell: '$(row 10)'"
[ "$(row 3)" = "    Tanglemat console check" ] || fail "row 3 after the shell: '$(row 3)'"

for key in F10 Home M-x M-n BSpace a Escape Enter; do
  keys "$key"
done

# The exit status comes through a file: after the demo had run a job-control shell, tmux's own
# pane_dead_status was now and then never filled in (the demo left unreaped).
for _ in $(seq 50); do
  [ -s "$work/status" ] && break
  sleep 0.1
done
status=$(cat "$work/status" 2>/dev/null || echo "none")
[ "$status" = 0 ] || fail "console_demo did not exit 0 (status: $status)"

expected="4800 3D00 3F00 4400 4700 2D00 3100 0008 0061 001B 000D"
got=$(tr '\n' ' ' <"$work/keys.log" 2>/dev/null | sed 's/ $//')
[ "$got" = "$expected" ] || fail "key codes '$got', expected '$expected'"

# The same through a named device, as the door runs under a board: the pane only holds the
# terminal (its sleep reads nothing) and the demo, outside tmux, opens the pane's tty.
tm new-session -d -s device -x 80 -y 25 "sleep 30" || fail "tmux did not start the device pane"
tty=$(tm display-message -p -t device '#{pane_tty}')
TERM=screen-256color TANGLEMAT_CONSOLE="$tty" \
  "$demo" "$work/device-keys.log" </dev/null >"$work/device.out" 2>&1 &
demo_pid=$!
pane=device
seen "status │ line" || fail "device: the demo's screen did not appear"
[ "$(row 10)" = "$pad┌$(repeat ─ 59)┐" ] || fail "device: top edge: '$(row 10)'"
[ "$(row 3)" = "    Tanglemat console check" ] || fail "device: row 3: '$(row 3)'"
for key in Down M-x Enter; do
  keys "$key"
done
for _ in $(seq 50); do
  kill -0 "$demo_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$demo_pid" 2>/dev/null; then
  kill "$demo_pid"
  fail "device: console_demo did not end"
fi
status=0
wait "$demo_pid" || status=$?
[ "$status" = 0 ] || fail "device: exit status $status: $(cat "$work/device.out")"
got=$(tr '\n' ' ' <"$work/device-keys.log" 2>/dev/null | sed 's/ $//')
[ "$got" = "5000 2D00 000D" ] || fail "device: key codes '$got'"

if [ "$failures" -ne 0 ]; then
  printf '%s\n' "--- screen ---" "$screen"
  echo "0 passed, $failures failed"
  exit 1
fi
echo "console under tmux: all checks passed"
