#!/usr/bin/env bash
# A board's start end to end: tanglemat is given a configuration file naming a DOOR.SYS whose
# port is COM0: (a caller at the console), is played on the local console under tmux until the
# caller quits from the main menu, and leaves the DOOR.SYS rewritten with the time left.
# Usage: test_doorsys_tmux <tanglemat> <build dir>
set -euo pipefail

door=${1:?usage: test_doorsys_tmux <tanglemat> <build dir>}
door=$(realpath "$door")
source "$(dirname "$0")/tmux_helpers.sh"
tmux_setup doorsys
play_folder
bbs="$work/bbs/node1"
mkdir -p "$bbs"
limit=60

# The board writes lower-case names; the configuration names them as a DOS board would.
printf '%s\r\n' "$work/BBS/NODE1/DOOR.SYS" "Test Board" "Ann" "Sysop" >"$play/node1.cfg"
python3 - "$bbs/door.sys" <<'PY'
import sys
lines = ["COM0:", "38400", "8", "1", "38400", "Y", "N", "Y", "Y", "John Doe", "Springfield",
         "555-1234", "555-9876", "secret", "100", "42", "03/14/88", "2700", "45", "GR", "24", "Y",
         "1,2", "1", "12/31/99", "7", "Z", "3", "4", "100", "1000", "01/01/70", "C:\\BBS",
         "C:\\BBS\\GEN", "Sysop", "Johnny", "02:00", "Y", "Y", "Y", "7", "0", "03/14/88", "10:00",
         "09:30", "100", "2", "300", "400", "Nice guy", "5", "12"]
open(sys.argv[1], "wb").write(("\r\n".join(lines) + "\r\n").encode())
PY
chmod 640 "$bbs/door.sys"

pane=door
tm new-session -d -s "$pane" -x 80 -y 25 \
  "cd '$play' && ASAN_OPTIONS=detect_leaks=0 '$door' node1.cfg; echo EXIT=\$? >'$work/exit'; sleep 30"

wait_for "Press (ENTER) to Continue" || true
keys Enter
wait_for "BBS   : Test Board" "SysOp : Ann Sysop" || true
keys Enter
wait_for " What do you want to call Yourself?" || true
line "Johnny Hammer"
wait_for "alignment" || true
line 2
wait_for "say to the crowd :" || true
line "Hello everybody"
wait_for "say to your opponent :" || true
line "Prepare yourself"
wait_for "illegal object" || true
keys 5
wait_for "Enter 1st Move You Want To Make :" || true
for move in 1 2 3 4 5 6 7 8 9; do line $move; sleep 0.1; done
wait_for "Enter 10th Move You Want To Make :" || true
line 10
wait_for "Illegal" || true
line 40
wait_for "rest" || true
line 30
wait_for "MAIN MENU" || true
keys 3
for _ in $(seq 50); do [ -s "$work/exit" ] && break; sleep 0.1; done
[ "$(cat "$work/exit" 2>/dev/null)" = "EXIT=0" ] || fail "the door did not end with code 0"

python3 - "$bbs" <<'PY' || fail "DOOR.SYS written back"
import os, stat, sys
names = os.listdir(sys.argv[1])
assert names == ["door.sys"], f"files beside the drop file: {names}"
path = os.path.join(sys.argv[1], "door.sys")
data = open(path, "rb").read()
assert data.endswith(b"\r\n"), "lines end with CR LF"
lines = data.decode().split("\r\n")[:-1]
assert len(lines) == 52, f"{len(lines)} lines"
assert lines[0] == "COM0:", lines[0]
assert lines[1] == "38400", lines[1]
assert lines[9] == "John Doe", lines[9]
assert lines[16] == "03-14-88", lines[16]
assert lines[18] in ("45", "44"), f"time left {lines[18]}"
assert lines[13] == "secret"
assert stat.S_IMODE(os.stat(path).st_mode) == 0o640, "permissions kept"
PY
[ -f "$play/LINTEL.ERR" ] && fail "LINTEL.ERR: $(cat "$play/LINTEL.ERR")"

finish
