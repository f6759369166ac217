#!/usr/bin/python3
"""The sysop's keys on a terminal that may be the caller's: a pty caller on the door's standard
I/O, with a DOOR.SYS whose port is COM0: (boards write that for telnet nodes too). The door draws
its console there, but F5, Up, Right, F10 and F8 typed on it do nothing but what the game does
with them; the caller's hang-up still writes the drop file back. With TANGLEMAT_OWN_TERMINAL=sysop
the same terminal is the sysop's, and Up gives time again. A TANGLEMAT_CONSOLE that cannot be
opened is said on standard error and in LINTEL.ERR.
Usage: test_sysop_keys_pyte <tanglemat> [<build dir>]"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import check, finish  # noqa: E402
from pyte_caller import Session, door_sys  # noqa: E402

DOOR = os.path.abspath(sys.argv[1])

# Each key in the forms a terminal sends it (keypad mode and not).
F5, F8, F10 = "\x1b[15~", "\x1b[19~", "\x1b[21~"
UP = "\x1bOA\x1b[A"
RIGHT = "\x1bOC\x1b[C"


def minutes_left(s):
    # Row 25 of the console: minutes left in columns 70..73 (-1 while not drawn). The clock's
    # minute may turn during a test and take one off.
    text = s.screen(25, 25)[69:73].strip()
    return int(text) if text.isdigit() else -1


def caller_cannot_reach_the_sysop_keys():
    s = Session(DOOR, "stdio", drop_text=door_sys(minutes=60, port="COM0:"))
    try:
        check(s.expect("to Continue", seconds=15) is not None, "the title screen", s)
        before = minutes_left(s)
        check(before in (59, 60), f"60 minutes left before the keys (saw {before})", s)
        s.send(F5 + UP + UP + RIGHT + F10)
        s.pump(0.5)
        s.send("echo PWNED_$((6*7))\r")
        s.pump(0.5)
        s.send(F8)
        s.pump(0.5)
        text = s.term.text()
        check(s.proc.poll() is None, "F8 did not put the caller out", s)
        check("PWNED_42" not in text, "no shell ran the caller's command", s)
        check("exited to DOS" not in text and "CHAT" not in text, "no shell, no chat", s)
        check("BBS   :" in text, "Enter went on to the next screen", s)
        after = minutes_left(s)
        check(0 <= after <= before, f"Up gave no time (saw {after} after {before})", s)
        s.hang_up()
        code = s.wait_exit(5)
        check(code == 0, f"the hang-up ended the door with code 0 (got {code})", s)
        lines = open(s.drop_path, newline="").read().split("\r\n")
        check(lines[14] == "100", f"security level written back unchanged ({lines[14]})", s)
        check(int(lines[18]) <= 60, f"no minutes added in the write-back ({lines[18]})", s)
    finally:
        s.close()


def declared_sysop_terminal_keeps_the_keys():
    s = Session(DOOR, "stdio", drop_text=door_sys(minutes=60, port="COM0:"),
                env={"TANGLEMAT_OWN_TERMINAL": "sysop"})
    try:
        check(s.expect("to Continue", seconds=15) is not None, "the title screen", s)
        before = minutes_left(s)
        s.send("\x1bOA")
        ok = False
        for _ in range(40):
            s.pump(0.05)
            if minutes_left(s) in (before + 4, before + 5):
                ok = True
                break
        check(ok, f"Up gave 5 minutes on the declared terminal (saw {minutes_left(s)} after {before})", s)
    finally:
        s.close()


def console_that_cannot_be_opened_is_reported():
    s = Session(DOOR, "stdio", env={"TANGLEMAT_CONSOLE": "/dev/tanglemat-no-such-terminal"})
    try:
        check(s.expect("to Continue", seconds=15) is not None, "the door runs on", s)
        check("TANGLEMAT_CONSOLE=/dev/tanglemat-no-such-terminal" in s.stderr(),
              "the console's failure on standard error", s)
        log = os.path.join(s.dir, "LINTEL.ERR")
        text = open(log).read() if os.path.exists(log) else ""
        check(text.startswith("Lintel: ERROR #  68  in Line 14 "), f"LINTEL.ERR: {text!r}", s)
    finally:
        s.close()


caller_cannot_reach_the_sysop_keys()
console_that_cannot_be_opened_is_reported()
declared_sysop_terminal_keeps_the_keys()
finish()
