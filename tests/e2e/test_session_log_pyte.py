#!/usr/bin/python3
"""The session log of real doors: a caller who wrestles a match and quits, a door that ends in
an error once it knows its node, and six nodes of one game folder whose callers all hang up in
the same instant. Each ending is one whole line of tanglemat.log; the six lines never mix.
Usage: test_session_log_pyte <tanglemat> [<build dir>]"""

import os
import re
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import check, finish  # noqa: E402
from pyte_caller import (Session, create_wrestler, door_sys, enter_match,  # noqa: E402
                         play_to_the_end)

DOOR = os.path.abspath(sys.argv[1])
LINE = re.compile(r"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d) node=(\S+) caller=\"([^\"]*)\" "
                  r"minutes=(\d+) won=(\d+) lost=(\d+) end=(\S+)")


def log_lines(folder):
    path = os.path.join(folder, "tanglemat.log")
    if not os.path.exists(path):
        return []
    text = open(path, encoding="utf-8").read()
    check(text.endswith("\n"), f"the log ends with a whole line: {text[-80:]!r}")
    return text.splitlines()


def node(folder, n, name):
    """Node n's caller in the game folder: its own DOOR.SYS in node<n>/, its own node<n>.cfg."""
    os.makedirs(os.path.join(folder, f"node{n}"), exist_ok=True)
    return Session(DOOR, "stdio", workdir=folder, drop=f"node{n}/DOOR.SYS",
                   cfg_name=f"node{n}.cfg", drop_text=door_sys(name=name, node=n))


# A quit after a match.
folder = tempfile.mkdtemp(prefix="tanglemat-log-")
s = node(folder, 1, "JOHN DOE")
try:
    create_wrestler(s, "Logger")
    enter_match(s)
    play_to_the_end(s)
    s.send("3")
    check(s.wait_exit(10) == 0, "quit ends with 0")
    lines = log_lines(folder)
    m = LINE.fullmatch(lines[0]) if len(lines) == 1 else None
    if check(m is not None, f"one line after the quit: {lines}"):
        check(m.group(2, 3, 7) == ("1", "JOHN DOE", "quit"), f"node, caller, ending: {lines[0]}")
        check(int(m.group(5)) + int(m.group(6)) == 1, f"one match won or lost: {lines[0]}")
except AssertionError as e:
    check(False, f"the quit: {e}\n{s.screen()}")
finally:
    s.close()

# An error once the node is known: player.dat is a folder, not a file.
os.mkdir(os.path.join(folder, "elsewhere"))
os.mkdir(os.path.join(folder, "elsewhere", "player.dat"))
s = node(os.path.join(folder, "elsewhere"), 7, "ERROR CALLER")
try:
    for _ in range(2):  # the title, and the board's box
        s.expect(") to Continue", seconds=15)
        s.send("\r")
    check(s.wait_exit(10) == 1, f"the error ends with 1:\n{s.screen()}")
    lines = log_lines(s.dir)
    check(len(lines) == 1 and LINE.fullmatch(lines[0]) is not None
          and lines[0].endswith(' node=7 caller="ERROR CALLER" minutes=0 won=0 lost=0 end=error'),
          f"the error's line: {lines}")
    check("tanglemat: " in s.stderr() and "player.dat" in s.stderr(),
          f"the cause on stderr: {s.stderr()!r}")
finally:
    s.close()

# Six nodes in one game folder, every caller gone at the same instant.
shared = os.path.join(folder, "shared")
os.mkdir(shared)
sessions = [node(shared, n, f"Caller {n}") for n in range(1, 7)]
try:
    # Read in turn, so the screen shows it, whenever the title came.
    for s in sessions:
        check(s.wait_for(") to Continue", seconds=20),
              f"a title on every node:\n{s.screen()}\nstderr: {s.stderr()}")
    at = time.monotonic()
    for s in sessions:
        s.close_line()
    codes = [s.wait_exit(5) for s in sessions]
    took = time.monotonic() - at
    check(codes == [0] * 6, f"every node ends with 0: {codes}")
    lines = log_lines(shared)
    matches = [LINE.fullmatch(line) for line in lines]
    check(len(lines) == 6 and all(matches), f"six whole lines: {lines}")
    if all(matches):
        seen = sorted((m.group(2), m.group(3), m.group(7)) for m in matches)
        check(seen == [(str(n), f"Caller {n}", "hang-up") for n in range(1, 7)],
              f"each node once, as a hang-up: {seen}")
    print(f"six nodes ended {took * 1000:.0f} ms after their callers")
finally:
    for s in sessions:
        s.close()
    shutil.rmtree(folder, ignore_errors=True)

finish()
