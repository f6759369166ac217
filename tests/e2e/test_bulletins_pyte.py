#!/usr/bin/python3
"""The ANSI scores bulletin beside the caller's own first board: a caller creates his wrestler
in a game folder of 30 (one named in colour codes, accented ones in CP437), plays a match,
asks for the scoreboards, and quits; the session's end writes bulletins/. The caller's screen
as the first board first fills it (the heading, the rule and 21 wrestlers: 23 rows) and the
first 23 lines of scores.ans, each drawn by pyte as a CP437 terminal draws it, are the same
cell for cell: character, colours, bold.
Usage: test_bulletins_pyte <tanglemat> [<build dir>]"""

import os
import shutil
import subprocess
import sys
import tempfile

import pyte

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import check, finish  # noqa: E402
from pyte_caller import Session, create_wrestler  # noqa: E402

DOOR = os.path.abspath(sys.argv[1])
ROWS = 23



def counter(n):
    return (f" {n}" if n >= 0 else str(n)).ljust(4).encode()


def drawn(data):
    """A CP437 terminal of 80 x 25 after data."""
    screen = pyte.Screen(80, 25)
    pyte.Stream(screen).feed(data.decode("cp437"))
    return screen


def cells(screen, row):
    line = screen.buffer[row]
    return [(line[x].data, line[x].fg, line[x].bg, line[x].bold) for x in range(80)]


game = tempfile.mkdtemp(prefix="tanglemat-bulletins-")
subprocess.run([DOOR, "--reset", "--yes"], cwd=game, capture_output=True, timeout=30, check=True)
players = os.path.join(game, "player.dat")
with open(players, "r+b") as f:
    template = bytearray(f.read(180))
    f.seek(0, os.SEEK_END)
    names = [f"Wrestler {k}".encode() for k in range(1, 25)]
    names += ["José Mañana".encode("cp437"), b"Mad ~Max~ Maxwell", "Ça Va".encode("cp437")]
    for k, name in enumerate(names):
        r = bytearray(template)
        r[0:30] = f"OWNER {k}".encode().ljust(30)
        r[30:80] = name.ljust(50)
        r[88:92] = counter((k * 7) % 9 - 4)
        f.write(r)

s = Session(DOOR, "stdio", workdir=game)
try:
    create_wrestler(s, "Sitting Duck")
    while s.expect("Opponent You Wish to Wrestle :", ") to Continue") == ") to Continue":
        s.send("\r")
    s.send("1\r")
    asked = False
    for _ in range(400):
        got = s.expect("Please Select Move", ") to Continue", "(Y/N)", "MAIN MENU", seconds=15)
        if got is None:
            raise AssertionError("the match stalled")
        if got == "Please Select Move":
            s.send("3\r")
        elif got == "(Y/N)":
            s.send("Y")
            asked = True
        elif got == ") to Continue":
            s.send("\r")
        elif got == "MAIN MENU" and asked:
            break
    check(asked, "the scoreboard question after the match")
    s.send("3")
    check(s.wait_exit(30) == 0, "the caller quit")

    raw = bytes(s.raw)
    heading = raw.rfind(b"  Wrestler                                       SCORE")
    start = raw.rfind(b"\x1b[", 0, raw.rfind(b"\x1b[2J", 0, heading))
    end = start
    for _ in range(ROWS):
        end = raw.index(b"\r\n", end) + 2
    caller = drawn(raw[start:end])

    ans_path = os.path.join(s.dir, "bulletins", "scores.ans")
    if check(os.path.exists(ans_path), "the session's end wrote bulletins/scores.ans"):
        ans = open(ans_path, "rb").read()
        page = b"".join(line + b"\r\n" for line in ans.split(b"\r\n")[:ROWS])
        bulletin = drawn(page)
        for row in range(ROWS):
            if cells(bulletin, row) != cells(caller, row):
                check(False, f"row {row + 1}: {bulletin.display[row]!r} != {caller.display[row]!r}")
        rows = "\n".join(caller.display)
        check("José Mañana" in rows and "Mad Max Maxwell" in rows and "Sitting Duck" in rows,
              f"the page holds the wrestlers it should:\n{rows}")
        check(any(c[0] == "M" and c[1] == "blue" for c in cells(caller, 2) + cells(caller, 3)
                  + sum((cells(caller, r) for r in range(4, ROWS)), [])),
              "the colour-coded name in its colour")
    for name in ("scores", "winloss", "bouts"):
        for ext in (".ans", ".asc", ".txt", ".html"):
            check(os.path.exists(os.path.join(s.dir, "bulletins", name + ext)), f"{name}{ext}")
finally:
    s.close()
    shutil.rmtree(game, ignore_errors=True)

finish()
print("ok: the ANSI bulletin is the caller's first board, cell for cell")
