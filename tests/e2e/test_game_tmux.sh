#!/usr/bin/env bash
# The game end to end on a real terminal: `tanglemat LOCAL` in a detached tmux pane (80 x 25)
# in a fresh play directory holding the shipped display files. A first start seeds player.dat,
# shows the title, the box and the creation dialogue, the main menu and the paged
# instructions, and quits with "3"; a second start welcomes the caller back and lists the two
# seeded wrestlers as opponents.
# Usage: test_game_tmux <tanglemat> <build dir>
set -euo pipefail

door=${1:?usage: test_game_tmux <tanglemat> <build dir>}
[ -x "$door" ] || { echo "FAIL: $door is not built"; exit 1; }
door=$(realpath "$door")
command -v python3 >/dev/null || { echo "FAIL: python3 is not installed"; exit 1; }
source "$(dirname "$0")/tmux_helpers.sh"
tmux_setup game
play_folder

size() { stat -c %s "$play/player.dat" 2>/dev/null || echo missing; }
# Starts the door in a new pane; it waits for one Enter so that the pane's output is logged from
# the first byte.
start() {
  pane=$1
  tm new-session -d -s "$pane" -x 80 -y 25 \
    "read -r _; cd '$play' && ASAN_OPTIONS=detect_leaks=0 '$door' LOCAL; echo \$? >'$work/$pane.exit'"
  tm pipe-pane -o -t "$pane" "cat >>'$work/$pane.log'"
  keys Enter
}
# The exit code comes from a file the pane's shell writes: tmux does not always report it.
finished() {
  for _ in $(seq 50); do
    [ -s "$work/$pane.exit" ] && break
    sleep 0.1
  done
  [ "$(cat "$work/$pane.exit" 2>/dev/null)" = 0 ] ||
    fail "the door did not end with code 0: '$(cat "$work/$pane.exit" 2>/dev/null)'"
}

# Compares player.dat with the two seeded wrestlers and, when given, the new caller's record.
check_file() {
  python3 - "$play/player.dat" "$@" <<'PY' || fail "player.dat bytes"
import struct, sys

def record(owner, name, alignment, obj, crowd, opponent, script, object_time, rest_time):
    text = lambda s, w: s[:w].ljust(w).encode("cp437")
    return (text(owner, 30) + text(name, 50) + b"0   " * 3 + struct.pack("<hh", alignment, obj)
            + text(crowd, 30) + text(opponent, 30) + struct.pack("<10h", *script)
            + struct.pack("<hh", object_time, rest_time))

expected = (record("DUMMY1", "The Bullet", 2, 3, "You Red Neck Hicks Shut Up!!",
                   "I'm gonna kick your butt boy!", range(1, 11), 75, 25)
            + record("DUMMY2", "Universal Heart Throb", 1, 1, "Get Out Of My Face You Idiots!!",
                     "You're Going Down !", range(10, 0, -1), 25, 75))
if len(sys.argv) > 2:
    name, crowd, opponent = sys.argv[2:5]
    expected += record("SysOp", name, 1, 3, crowd, opponent, [7, 7, 1, 2, 3, 4, 5, 6, 9, 10], 60,
                       20)
actual = open(sys.argv[1], "rb").read()
if actual != expected:
    print("player.dat differs:", len(actual), "bytes, expected", len(expected))
    for at in range(0, max(len(actual), len(expected)), 180):
        if actual[at:at + 180] != expected[at:at + 180]:
            print(" record", at // 180 + 1, actual[at:at + 180], "\n expected", expected[at:at + 180])
    sys.exit(1)
PY
}

rule=$(repeat - 77)

# First start: a new caller on a fresh system.
start first
wait_for "Press (ENTER) to Continue" "Q U I L L M O O R ' S" || true
grep -aq "Detecting Graphics.." "$work/first.log" || fail "'Detecting Graphics..' never drawn"
[ "$(row 1)" = "$rule" ] || fail "row 1: '$(row 1)'"
[[ "$(row 2)" == " Quillmoor's Tanglemat Version 1.0"* ]] || fail "title line: '$(row 2)'"
[[ "$(row 3)" == " Support board: "* ]] || fail "support line: '$(row 3)'"
[ "$(row 4)" = "$rule" ] || fail "row 4: '$(row 4)'"
[ "$(size)" = missing ] || fail "player.dat exists before the title box: $(size)"

keys Enter
wait_for "BBS   : Local" "SysOp :" || true
[ "$(row 10)" = "         ┌$(repeat ─ 59)┐" ] || fail "box top: '$(row 10)'"
[[ "$(row 15)" == "         │     BBS   : Local "*"│"* ]] || fail "box row 15: '$(row 15)'"
[[ "$(row 16)" == "         │     SysOp : "*"│"* ]] || fail "box row 16: '$(row 16)'"
[[ "$(row 20)" == "         └$(repeat ─ 59)┘"* ]] || fail "box bottom: '$(row 20)'"

keys Enter
wait_for " What do you want to call Yourself?" || true
{ [ "$(size)" = 360 ] && check_file; } || fail "seeded player.dat: $(size) bytes"

name60="The Incredibly Enormous Gentleman From The Far Hills Of Ayr!!"
crowd35="Sit down and enjoy the show, folks!"
opponent="See you in the ring"
line "$name60"
wait_for "Indicate the NUMBER of the alignment" || true
line 1
wait_for "say to the crowd :" || true
line "$crowd35"
wait_for "say to your opponent :" || true
line "$opponent"
wait_for "Please Select an 'illegal object'" "[6] Chain" || true
keys x
sleep 0.3
capture
# The refused key stays on screen, the table comes again below it.
{ [ "$(grep -c "\[6\] Chain" <<<"$screen")" = 2 ] &&
  [[ "$screen" == *$'x\nPlease Select an'* ]]; } ||
  fail "the object table is not shown again below a refused key"
keys 3
wait_for "Enter 1st Move You Want To Make :" "[10] Leg Lock" || true
# An 11 starts the script over from its first move.
for move in 7 11; do line $move; sleep 0.2; done
wait_for "Enter 1st Move You Want To Make :" || true
for move in 7 7 1 2 3 4 5 6 9; do line $move; sleep 0.1; done
wait_for "Enter 10th Move You Want To Make :" || true
line 10
wait_for "at what time do you want to use your Illegal" || true
line 81
sleep 0.3
line 60
wait_for "jump out of the" || true
line 20

wait_for "MAIN MENU" "[3] Quit to BBS" || true
[ "$(row 1)" = "                                  MAIN MENU" ] || fail "menu row 1: '$(row 1)'"
[ "$(row 3)" = " [1] Instructions" ] || fail "menu row 3: '$(row 3)'"
{ [ "$(size)" = 540 ] && check_file "$name60" "$crowd35" "$opponent"; } ||
  fail "player.dat after creation: $(size) bytes"

keys 1
wait_for "QUILLMOOR'S TANGLEMAT  -  HOW TO WRESTLE" "Press (ENTER) to Continue or (E) to Exit" || true
keys Enter
wait_for "Press (ENTER) to Continue or (E) to Exit" "Leg Lock" || true
[[ "$screen" != *"HOW TO WRESTLE"* ]] || fail "the second page is not on a cleared screen"
keys Enter
wait_for "Now get in there and give the crowd a show!" "Press (ENTER) to Continue" || true
[[ "$screen" != *"or (E) to Exit"* ]] || fail "the last page asks to continue or exit"
keys Enter
wait_for "MAIN MENU" || true
keys 3
finished
[ "$(size)" = 540 ] || fail "player.dat after quitting: $(size) bytes"

# Second start: the caller is found again by his user name.
start second
wait_for "Press (ENTER) to Continue" "Q U I L L M O O R ' S" || true
keys Enter
wait_for "BBS   : Local" || true
keys Enter
wait_for " Welcome Back SysOp !" "C'mon Boy... Get Pumped UP!!" || true
keys Enter
wait_for " Do you want to see the Current Win / Loss Scoreboard (Y/N):" || true
keys n
wait_for "MAIN MENU" || true
keys 2
wait_for " Please Select The NUMBER of the Opponent You Wish To Wrestle...." \
  " Enter the NUMBER of the Opponent You Wish to Wrestle :" || true
[ "$(row 3)" = "[ 1]The Bullet" ] || fail "opponent row 3: '$(row 3)'"
[ "$(row 4)" = "[ 2]Universal Heart Throb" ] || fail "opponent row 4: '$(row 4)'"
[[ "$screen" != *"[ 3]"* ]] || fail "the caller's own wrestler is listed"
[ "$(size)" = 540 ] || fail "player.dat after the second start: $(size) bytes"

finish
