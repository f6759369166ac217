#!/usr/bin/python3
"""The bouts of a caller's wrestler, told when he comes back, and replayed. ANN makes a wrestler
and leaves; BOB on node 2 and CAT on node 3 fight it. ANN comes back: after the welcome the
screen "While you were away" names both bouts, newest first, with their results; he replays
BOB's, and every settled screen of the replay is BOB's screen of the live match, cell for cell.
A caller with no news goes from the welcome straight to the scoreboard question, as before.
Usage: test_bouts_pyte <tanglemat> [<build dir>]"""

import fcntl
import os
import pty
import select
import shutil
import struct
import subprocess
import sys
import termios
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pyte  # noqa: E402
from pyte_caller import Session, create_wrestler, door_sys, step  # noqa: E402

DOOR = os.path.abspath(sys.argv[1])
failures = []


def check(ok, what, s=None):
    if not ok:
        failures.append(what)
        print("FAIL: " + what)
        if s is not None:
            print(s.screen())
    return ok


def cells(s):
    rows = []
    for y in range(23):
        row = []
        for x in range(80):
            c = s.term.buffer[y][x]
            row.append((" ", c.bg if c.bg != "default" else "black") if c.data == " "
                       else (c.data, c.fg, c.bg, c.bold))
        rows.append(tuple(row))
    return tuple(rows)


def settle(s, quiet=0.4, seconds=20):
    """Until the door has sent something and then nothing for quiet seconds."""
    end = time.monotonic() + seconds
    before = len(s.raw)
    while time.monotonic() < end and len(s.raw) == before:
        s.pump(0.05)
    while time.monotonic() < end:
        at = len(s.raw)
        if not s.pump(quiet) or len(s.raw) == at:
            return
    raise AssertionError("the door did not settle:\n" + s.screen()
                         + f"\ncursor {s.term.cursor.y + 1},{s.term.cursor.x + 1}")


def screens_of_bout(s, move_keys, until="has WON the Match!"):
    """Every settled screen from the first introduction to the winner's line; at a move prompt
    the next of move_keys is typed (None: Enter, which only hurries a replay), at a continue
    prompt Enter, and the count's pauses are waited out."""
    shots = []
    moves = list(move_keys) if move_keys is not None else None
    while True:
        text = s.screen()
        shot = cells(s)
        if not shots or shots[-1] != shot:
            shots.append(shot)
        if until in text and ") to Continue" in text:
            return shots
        if "Please Select Move :" in s.screen(16, 16) and s.term.cursor.y == 15 \
                and s.term.cursor.x == 21:
            s.send((moves.pop(0) if moves else "13\r") if moves is not None else "\r")
        elif ") to Continue" in s.screen(23, 23):
            s.send("\r")
        settle(s)


def session(folder, name, node):
    return Session(DOOR, "stdio", workdir=folder, drop_text=door_sys(name=name, node=node))


def to_welcome_end(s):
    """A returning caller from the door's start to the end of the welcome's continue prompt."""
    step(s, ") to Continue", "\r", seconds=15)
    step(s, ") to Continue", "\r")
    step(s, "Kick Some Major Butt", "\r")


def fight(folder, name, node, wrestler, moves):
    """A new caller makes his wrestler and fights ANN's (record 3); his screens of the bout."""
    s = session(folder, name, node)
    try:
        create_wrestler(s, wrestler)
        step(s, "Opponent You Wish to Wrestle :", "3\r")
        settle(s)
        s.send("\r")  # the continue prompt before the match
        settle(s)
        shots = screens_of_bout(s, moves)
        won = s.screen(1, 1)
        s.send("\r")
        step(s, "(Y/N)", "N")
        step(s, "MAIN MENU", "3")
        s.wait_exit(10)
        return shots, won
    finally:
        s.close()


folder = tempfile.mkdtemp(prefix="bouts-e2e-")
try:
    s = session(folder, "ANN", 1)
    try:
        create_wrestler(s, "Annie Armbar")
        s.send("3")
        s.wait_exit(10)
    finally:
        s.close()

    bob_shots, bob_won = fight(folder, "BOB", 2, "Bobby Blaster", ["5\r", "x\r", "11\r", "12\r",
                                                                   "4\r", "13\r"])
    cat_shots, cat_won = fight(folder, "CAT", 3, "Cathy Crush", ["13\r"])
    check("Annie Armbar has WON" in cat_won, "CAT quit, so ANN's wrestler won: " + cat_won)
    bob_lost = "Annie Armbar has WON" in bob_won

    s = session(folder, "ANN", 1)
    try:
        to_welcome_end(s)
        check(s.expect("While you were away") is not None, "ANN is told of the bouts", s)
        news = [line for line in s.screen().split("\n") if "node" in line]
        check(len(news) == 2, "one line per bout", s)
        if len(news) == 2:
            check("Cathy Crush" in news[0] and "node 3" in news[0], "CAT's bout first", s)
            check("Bobby Blaster" in news[1] and "node 2" in news[1], "then BOB's", s)
            check("you WON" in news[0], "ANN won against CAT", s)
            check(("you WON" if bob_lost else "you LOST") in news[1], "BOB's bout's result", s)
        s.send("2\r")
        settle(s)
        replay = screens_of_bout(s, None)
        check(len(replay) == len(bob_shots),
              f"as many screens in the replay as BOB saw ({len(replay)}, {len(bob_shots)})")
        for n, (a, b) in enumerate(zip(replay, bob_shots)):
            if a != b:
                for y in range(23):
                    if a[y] != b[y]:
                        check(False, f"replay screen {n} row {y + 1}: "
                              + "".join(c[0] for c in a[y]) + " / "
                              + "".join(c[0] for c in b[y]))
                        break
                break
        s.send("\r")
        check(s.expect("While you were away") is not None, "back at the news after the replay", s)
        s.send("\r")
        check(s.expect("(Y/N)") is not None, "then the scoreboard question", s)
        s.send("N")
        step(s, "MAIN MENU", "3")
        s.wait_exit(10)
    finally:
        s.close()

    # Nothing new since that visit: the welcome, then the scoreboard question, as before.
    s = session(folder, "ANN", 1)
    try:
        to_welcome_end(s)
        check(s.expect("(Y/N)") is not None, "no news: the scoreboard question", s)
        check("While you were away" not in s.raw.decode("latin-1"), "no news screen", s)
        s.send("N")
        step(s, "MAIN MENU", "3")
        s.wait_exit(10)
    finally:
        s.close()

    # The sysop's commands on the same log: the listing, the bout as text, and on a terminal.
    done = subprocess.run([DOOR, "--bouts"], cwd=folder, capture_output=True, timeout=30)
    listing = done.stdout.decode()
    check(done.returncode == 0 and "Cathy Crush (CAT)" in listing.split("\n")[1]
          and "Bobby Blaster (BOB)" in listing.split("\n")[2], "--bouts: newest first\n" + listing)
    done = subprocess.run([DOOR, "--replay", "2", "--plain"], cwd=folder, capture_output=True,
                          timeout=60)
    plain = done.stdout.decode()
    check(done.returncode == 0 and "Announcer : Here Comes Bobby Blaster" in plain
          and plain.rfind("has WON the Match!") > plain.find("Refs Counting"),
          "--replay --plain writes BOB's bout")
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    proc = subprocess.Popen([DOOR, "--replay", "1"], cwd=folder, stdin=slave, stdout=slave,
                            stderr=subprocess.DEVNULL, env=dict(os.environ, TERM="xterm"),
                            start_new_session=True)
    os.close(slave)
    sysop = pyte.Screen(80, 25)
    stream = pyte.ByteStream(sysop)
    end = time.monotonic() + 20
    while time.monotonic() < end and "Here Comes Cathy Crush" not in "\n".join(sysop.display):
        if select.select([master], [], [], 0.1)[0]:
            stream.feed(os.read(master, 65536))
    check("Here Comes Cathy Crush" in "\n".join(sysop.display),
          "--replay on the sysop's terminal draws the bout")
    os.write(master, b"\x1b")
    try:
        check(proc.wait(10) == 0, "Escape leaves the replay")
    except subprocess.TimeoutExpired:
        check(False, "Escape leaves the replay")
        proc.kill()
    os.close(master)
finally:
    shutil.rmtree(folder, ignore_errors=True)

if failures:
    sys.exit(1)
print("ok: the news of two bouts, newest first; the replay is the live bout, screen for screen")
