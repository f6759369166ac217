#!/usr/bin/env bash
# A whole match end to end on a real terminal: `tanglemat LOCAL` in a detached tmux pane
# (80 x 25) in a fresh play directory. A new caller creates an evil wrestler, picks The Bullet
# from the opponent list, sees both introductions with their crowds and the match screen with
# both strength bars, makes a move, rests (11), uses his object (12) and quits (13); the pin,
# the referee's count digit by digit, the winner, the scoreboard question and both boards
# follow, and player.dat and scores.fmt hold the result.
# Usage: test_match_tmux <tanglemat> <build dir>
set -euo pipefail

door=${1:?usage: test_match_tmux <tanglemat> <build dir>}
door=$(cd "$(dirname "$door")" && pwd)/$(basename "$door")
[ -x "$door" ] || { echo "FAIL: $door is not built"; exit 1; }
command -v python3 >/dev/null || { echo "FAIL: python3 is not installed"; exit 1; }
source "$(dirname "$0")/tmux_helpers.sh"
tmux_setup match
play_folder
pane=match

has_any() {
  local w
  for w in "$@"; do [[ "$screen" == *"$w"* ]] && return 0; done
  return 1
}

tm new-session -d -s "$pane" -x 80 -y 25 \
  "cd '$play' && ASAN_OPTIONS=detect_leaks=0 '$door' LOCAL; echo \$? >'$work/exit_code'"

# Title, box, and a new wrestler: evil, Brass Knuckle, ten Leg Locks, times 80 and 80.
wait_for "Press (ENTER) to Continue" || true
keys Enter
wait_for "SysOp :" || true
keys Enter
wait_for " What do you want to call Yourself?" || true
line "Rex Ruckus"
wait_for "Indicate the NUMBER of the alignment" || true
line 1
wait_for "say to the crowd :" || true
line "Boo me, fools"
wait_for "say to your opponent :" || true
line "Come here"
wait_for "[6] Chain" || true
keys 1
wait_for "Enter 1st Move You Want To Make :" || true
for _ in $(seq 9); do line 10; sleep 0.1; done
wait_for "Enter 10th Move You Want To Make :" || true
line 10
wait_for "at what time do you want to use your Illegal" || true
line 80
wait_for "jump out of the" || true
line 80

# The opponent list, then the match.
wait_for "MAIN MENU" || true
keys 2
wait_for " Enter the NUMBER of the Opponent You Wish to Wrestle :" || true
[ "$(row 3)" = "[ 1]The Bullet" ] || fail "opponent row 3: '$(row 3)'"
[ "$(row 4)" = "[ 2]Universal Heart Throb" ] || fail "opponent row 4: '$(row 4)'"
line 1
wait_for "Press (ENTER) to Continue" || true
keys Enter

wait_for "Announcer : Here Comes Rex Ruckus" "Press (ENTER) to Continue" || true
[ "$(row 2)" = "Commentator :  Man is he UGLY!" ] || fail "caller intro row 2: '$(row 2)'"
[ "$(row 3)" = "Rex Ruckus:Boo me, fools" ] || fail "caller intro row 3: '$(row 3)'"
has_any "BOO!" "You Bum!" "Up Yours!" "Cheater!" "HISS!" || fail "no jeering crowd"
! has_any "YAY!" "Our Hero!" "Go Get 'Em!" || fail "an evil wrestler is cheered"
keys Enter

wait_for "Announcer : Here Comes The Bullet" "Press (ENTER) to Continue" || true
[ "$(row 2)" = "Commentator :  Man is he HUGE!" ] || fail "opponent intro row 2: '$(row 2)'"
[ "$(row 3)" = "The Bullet:You Red Neck Hicks Shut Up!!" ] || fail "opponent intro: '$(row 3)'"
has_any "YAY!" "What Muscles!" "Whistle.." "Our Hero!" "Go Get 'Em!" || fail "no cheering crowd"
! has_any "BOO!" "You Bum!" "Cheater!" || fail "a good wrestler is jeered"
keys Enter

bar=$(repeat █ 80)
label() { printf '%-51s%s' "$1 is at Strength Level" "$2"; }
wait_for "Please Select Move :" || true
[ "$(row 1)" = "Announcer :" ] || fail "match row 1: '$(row 1)'"
[ "$(row 4)" = "Rex Ruckus:Come here" ] || fail "match row 4: '$(row 4)'"
[ "$(row 5)" = "The Bullet:I'm gonna kick your butt boy!" ] || fail "match row 5: '$(row 5)'"
[ "$(row 7)" = " Move Selections :" ] || fail "match row 7: '$(row 7)'"
[ "$(row 12)" = " [9] Full Nelson            [10] Leg Lock" ] || fail "match row 12: '$(row 12)'"
[ "$(row 14)" = " [13] Quit Back to Main Menu" ] || fail "match row 14: '$(row 14)'"
[ "$(row 17)" = "$(label "Rex Ruckus" " 80")" ] || fail "match row 17: '$(row 17)'"
[ "$(row 18)" = "$bar" ] || fail "the caller's bar: '$(row 18)'"
[ "$(row 19)" = "$(label "The Bullet" " 80")" ] || fail "match row 19: '$(row 19)'"
[ "$(row 20)" = "$bar" ] || fail "the opponent's bar: '$(row 20)'"

# A Leg Lock always connects: 80 -> 79, the bar cut from column 78.
line 10
wait_for "Announcer : Rex Ruckus has 'em a beautiful leg lock." "Press (ENTER) to Continue" || true
[ "$(row 2)" = "Commentator : The Bullet is gonna need a pair of crutches!" ] ||
  fail "leg lock row 2: '$(row 2)'"
[ "$(row 20)" = "$(repeat █ 77)" ] || fail "the cut bar: '$(row 20)'"
keys Enter
# The Bullet's turn: his first scripted move, the Tasmanian Toe Hold, hit or miss.
wait_row 1 "^Announcer : The Bullet (puts his Opponent in a Tasmanian Toe Hold!|MISSES with his Toe Hold\.)$" ||
  true
[ "$(row 19)" = "$(label "The Bullet" " 79")" ] || fail "his strength at his turn: '$(row 19)'"

line 11
wait_for "Announcer :Rex Ruckus Makes it out of the ring!" "Press (ENTER) to Continue" || true
keys Enter
wait_row 1 "^Announcer : The Bullet (really jack his jaws!|tried a jaw jacker\.)$" || true
line 11
wait_for "Announcer :Rex Ruckus Tries to get out of the ring" || true

line 12
wait_for "Announcer : Wait a minute.. what's that in Rex Ruckus hand?" \
  "Commentator : Tolver, it looks like a ...Brass Knuckles" "Press (ENTER) to Continue" || true
keys Enter
wait_for "Announcer : Wow! " "Press (ENTER) to Continue" || true
keys Enter
wait_row 1 "^Announcer : (What a Clothes Line by The Bullet|The Bullet Misses the clothes line\.)$" ||
  true

# Quit: the pin, then the count one digit at a time.
line 13
wait_for "Announcer :The Bullet has Rex Ruckus shoulders Pinned!" " ██╗" || true
[ "$(row 2)" = "Commentator : The Refs Counting....!" ] || fail "pin row 2: '$(row 2)'"
[[ "$screen" != *"██████╗"* ]] || fail "the 2 is shown with the 1"
limit=80
wait_for "      ██████╗" || true
[[ "$screen" != *"                  ██████╗"* ]] || fail "the 3 is shown with the 2"
wait_for "                  ╚═════╝" "Press (ENTER) to Continue" || true
[ "$(row 3)" = " ██╗" ] || fail "count row 3: '$(row 3)'"
[ "$(row 9)" = "      ██████╗" ] || fail "count row 9: '$(row 9)'"
[ "$(row 20)" = "                  ╚═════╝" ] || fail "count row 20: '$(row 20)'"
limit=50
keys Enter
wait_for "Announcer :The Bullet has WON the Match!" "Press (ENTER) to Continue" || true
keys Enter

wait_for " Do you want to see the Current Win / Loss Scoreboard (Y/N):" || true
keys y
name() { printf '%-50s' "$1"; }
wait_for "  Wrestler                                       SCORE" "Press (ENTER) to Continue" || true
[ "$(row 3)" = "$(name "The Bullet") 1" ] || fail "first board row 3: '$(row 3)'"
[ "$(row 4)" = "$(name "Universal Heart Throb") 0" ] || fail "first board row 4: '$(row 4)'"
[ "$(row 5)" = "$(name "Rex Ruckus")-1" ] || fail "first board row 5: '$(row 5)'"
keys Enter
wait_for "  NAME                                           WINS LOSS" "Press (ENTER) to Continue" || true
[ "$(row 4)" = "$(name "The Bullet") 1  0" ] || fail "second board row 4: '$(row 4)'"
[ "$(row 5)" = "$(name "Universal Heart Throb")0   0" ] || fail "second board row 5: '$(row 5)'"
[ "$(row 6)" = "$(name "Rex Ruckus")0    1" ] || fail "second board row 6: '$(row 6)'"
keys Enter
wait_for "MAIN MENU" || true
keys 3
# The exit code as the shell saw it (tmux may mark the pane dead before it has the status).
for _ in $(seq 50); do
  [ -s "$work/exit_code" ] && break
  sleep 0.1
done
[ "$(cat "$work/exit_code" 2>/dev/null)" = 0 ] ||
  fail "the door did not end with code 0: '$(cat "$work/exit_code" 2>/dev/null)'"

python3 - "$play" <<'PY' || fail "the result in player.dat or scores.fmt"
import sys
play = sys.argv[1]
data = open(play + "/player.dat", "rb").read()
assert len(data) == 540, len(data)
counters = [data[r * 180 + 80:r * 180 + 92] for r in range(3)]
assert counters[0] == b" 1  0    1  ", counters[0]
assert counters[1] == b"0   0   0   ", counters[1]
assert counters[2] == b"0    1  -1  ", counters[2]
scores = open(play + "/scores.fmt", "rb").read()
expected = b"".join(n.ljust(50).encode() + s + b"\r\n" for n, s in
                    [("The Bullet", b" 1  "), ("Universal Heart Throb", b"0   "),
                     ("Rex Ruckus", b"-1  ")]) + b"\r\n"
assert scores == expected, scores
PY

finish
