# Sourced by the tmux end-to-end scripts (test_*_tmux): a private tmux server, a scratch folder
# removed at exit, and waits that poll a pane's screen. A script calls tmux_setup <name>, then
# works on the pane named by $pane.
# shellcheck shell=bash

source_dir=${TANGLEMAT_SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
failures=0
pane=""
screen=""
missing=""
limit=50  # tenths of a second a wait polls the screen

# Sets up $work, the tmux server $socket (used through tm) and the exit trap.
tmux_setup() {
  command -v tmux >/dev/null || { echo "FAIL: tmux is not installed"; exit 1; }
  export LANG=C.UTF-8 LC_ALL=C.UTF-8
  unset TMUX
  work=$(mktemp -d)
  socket="tanglemat-$1-$$"
  trap tmux_cleanup EXIT
  # remain-on-exit: a pane whose door has ended can still be captured and asked if it is dead.
  cat >"$work/tmux.conf" <<'CONF'
set -g status off
set -g remain-on-exit on
set -g default-terminal screen-256color
CONF
}
tm() { tmux -u -L "$socket" -f "$work/tmux.conf" "$@"; }
tmux_cleanup() {
  tm kill-server >/dev/null 2>&1 || true
  rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$socket"
  rm -rf "$work"
}

# A fresh play folder, $play, holding the shipped display files.
play_folder() {
  play="$work/play"
  mkdir -p "$play"
  cp -r "$source_dir/data/." "$play/"
}

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# The end of a script: its verdict and exit code.
finish() {
  if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "PASS"
}

capture() { screen=$(tm capture-pane -p -t "$pane"); }
# The pane may be caught half redrawn (the new top rows over the old bottom ones): a screen
# counts once two captures 0.1 s apart agree.
settle() {
  local again
  for _ in $(seq 20); do
    sleep 0.1
    again=$(tm capture-pane -p -t "$pane")
    [ "$again" = "$screen" ] && return 0
    screen=$again
  done
}
# True once every given text is on the pane's screen (within $limit tenths of a second); the
# settled screen is left in $screen, a text not seen in $missing.
seen() {
  local text
  for _ in $(seq "$limit"); do
    capture
    missing=""
    for text in "$@"; do
      [[ "$screen" == *"$text"* ]] || missing=$text
    done
    if [ -z "$missing" ]; then
      settle
      return 0
    fi
    sleep 0.1
  done
  return 1
}
# True once the screen matches the extended regular expression $1 (within $2 tenths, $limit
# unless given).
seen_match() {
  for _ in $(seq "${2:-$limit}"); do
    capture
    if grep -Eq "$1" <<<"$screen"; then
      settle
      return 0
    fi
    sleep 0.1
  done
  return 1
}
# seen, counted as a failure with the screen shown when it is not; a script whose door has gone
# ends there, as nothing more can be seen.
wait_for() {
  seen "$@" && return 0
  fail "waited in vain for '$missing'; the screen was:"
  echo "$screen"
  if [ "$(tm display-message -p -t "$pane" '#{pane_dead}' 2>/dev/null)" = 1 ]; then
    echo "$failures check(s) failed"
    exit 1
  fi
  return 1
}
# Waits until row $1 matches the extended regular expression $2.
wait_row() {
  for _ in $(seq "$limit"); do
    capture
    [[ "$(row "$1")" =~ $2 ]] && return 0
    sleep 0.1
  done
  fail "row $1 never matched '$2'; the screen was:"
  echo "$screen"
  return 1
}

row() { sed -n "${1}p" <<<"$screen"; }
repeat() {
  local s=""
  for _ in $(seq "$2"); do s+="$1"; done
  printf '%s' "$s"
}
keys() { tm send-keys -t "$pane" "$@"; }
# Types $1 literally and presses Enter.
line() {
  tm send-keys -t "$pane" -l "$1"
  tm send-keys -t "$pane" Enter
}
