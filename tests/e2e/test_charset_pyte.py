#!/usr/bin/python3
"""Callers on CP437 and UTF-8 terminals see the same screens. Two pyte callers over ptys, one
decoding CP437 and one UTF-8, compare the title, the board's box, a scoreboard, the opponent list
and a match screen cell for cell; the UTF-8 caller's accented name is stored as CP437 bytes. A
CP437 caller's byte stream, from the start to the opponent list, is the one recorded
(golden/cp437_creation.bin), less the character-set probe, and it draws the screens of the
stream recorded before the echo was shortened (golden/cp437_screens.bin) cell for cell.
A UTF-8 caller sees the same over a pty as COM1, standard I/O and a telnet socket, and with the
setting or the command-line word.
Usage: test_charset_pyte <tanglemat> [<build dir>]
       test_charset_pyte --record <tanglemat>   (writes the golden stream, less the probe)"""

import os
import re
import shutil
import sys
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pyte  # noqa: E402
from harness import check, finish, run_side_by_side  # noqa: E402
from pyte_caller import Session, create_wrestler, enter_match, step  # noqa: E402

GOLDEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "golden", "cp437_creation.bin")
# The same caller's stream with every echoed key in its whole form (position, colour, key,
# reset): only its screens count.
SCREENS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "golden", "cp437_screens.bin")
# What the detection adds for an ANSI caller: the position, the probe's character as UTF-8, the
# position, and the erase.
PROBE = re.compile(rb"\x1b\[6n\xe2\x94\x80\x1b\[6n\x1b\[\d+;\d+H\x1b\[K")
ACCENTED = "José Müller"  # é and ü are CP437 130 and 129


def cell(c):
    # A blank shows only its background; pyte leaves a blank it never wrote in the default
    # colours where a terminal's erase fills it with the erase's, so black and default are one.
    if c.data == " ":
        return (" ", "black" if c.bg in ("default", "black") else c.bg, c.reverse)
    return (c.data, c.fg, c.bg, c.bold, c.reverse, c.underscore)


def cells(s):
    """Every cell of the caller's screen: character, colours and attributes."""
    return [[cell(s.term.buffer[y][x]) for x in range(80)] for y in range(25)]


def replacement_cells(s):
    return sum(row.count("\ufffd") for row in s.term.display)


def first_difference(a, b):
    for y in range(25):
        for x in range(80):
            if a[y][x] != b[y][x]:
                return f"row {y + 1} col {x + 1}: {a[y][x]} / {b[y][x]}"
    return None


def creation_stream(door, env=None, name="Rowdy Rick"):
    """A CP437 caller's bytes from the door's start to the opponent list, a wrestler created on
    the way."""
    s = Session(door, "stdio", env=env)
    try:
        create_wrestler(s, name)
        if s.expect("Opponent You Wish to Wrestle :") is None:
            raise AssertionError("no opponent list")
        return bytes(s.raw), s
    finally:
        s.close()


def caller_screens(charset):
    """Two visits of one caller: the first creates the wrestler, the second (a returning caller)
    sees the scoreboard, the opponent list and the match."""
    snaps = {}
    s = Session(DOOR, "stdio", charset=charset, keep=True)
    workdir = s.dir
    try:
        step(s, ") to Continue", "\r", seconds=15)
        snaps["title"] = cells(s)
        check(replacement_cells(s) == 0,
              f"{charset}: no cell of the title shows U+FFFD, saw {replacement_cells(s)}", s)
        step(s, ") to Continue", "\r")
        snaps["box"] = cells(s)
        step(s, "call Yourself?", ACCENTED + "\r")
        step(s, "alignment you wish to have", "1\r")
        step(s, "say to the crowd", "Boo all of you\r")
        step(s, "say to your opponent", "You are going down\r")
        step(s, "illegal object", "2")
        for n in range(10):
            step(s, "Move", f"{n % 6 + 1}\r")
        step(s, "Object :", "40\r")
        step(s, "ring and rest :", "20\r")
        step(s, "MAIN MENU", "3")
        check(s.wait_exit(10) == 0, f"{charset}: the first visit ends with 0", s)
    finally:
        s.close()
    with open(os.path.join(workdir, "player.dat"), "rb") as f:
        record = f.read()
    check(ACCENTED.encode("cp437") in record,
          f"{charset}: the record holds the name's CP437 bytes")
    s = Session(DOOR, "stdio", charset=charset, workdir=workdir)
    try:
        step(s, ") to Continue", "\r", seconds=15)
        step(s, ") to Continue", "\r")
        step(s, ") to Continue", "\r")  # welcome back
        step(s, "(Y/N)", "Y")
        s.expect(") to Continue")
        snaps["scoreboard"] = cells(s)
        check(ACCENTED in s.screen(), f"{charset}: the name on the scoreboard", s)
        s.send("\r")
        while s.expect(") to Continue", "MAIN MENU") == ") to Continue":
            s.send("\r")
        s.send("2")
        s.expect("Opponent You Wish to Wrestle :")
        snaps["opponents"] = cells(s)
        enter_match(s)
        snaps["match"] = cells(s)
        check(ACCENTED in s.screen(), f"{charset}: the name on the match screen", s)
    finally:
        s.close()
        shutil.rmtree(workdir, ignore_errors=True)
    return snaps


def two_callers():
    with ThreadPoolExecutor(max_workers=2) as pool:
        cp437, utf8 = pool.map(caller_screens, ("cp437", "utf-8"))
    for screen in ("title", "box", "scoreboard", "opponents", "match"):
        if screen in cp437 and screen in utf8:
            diff = first_difference(cp437[screen], utf8[screen])
            check(diff is None, f"{screen}: the same cell for cell on both terminals ({diff})")
        else:
            check(False, f"{screen}: reached by both callers")


def screens_of(stream):
    """What a CP437 terminal shows just before each full erase, and at the end."""
    term = pyte.Screen(80, 25)
    feed = pyte.Stream(term)
    shots = []
    for page in stream.split(b"\x1b[2J"):
        feed.feed(page.decode("cp437"))
        shots.append([[cell(term.buffer[y][x]) for x in range(80)] for y in range(25)])
        feed.feed("\x1b[2J")
    return shots


def cp437_stream_unchanged():
    with open(GOLDEN, "rb") as f:
        golden = f.read()
    with open(SCREENS, "rb") as f:
        before = f.read()
    auto, _ = creation_stream(DOOR)
    new, old = screens_of(PROBE.sub(b"", auto)), screens_of(before)
    check(len(new) == len(old), f"as many pages as before: {len(new)} / {len(old)}")
    for n, (a, b) in enumerate(zip(new, old)):
        diff = first_difference(a, b)
        check(diff is None, f"page {n + 1} the same cell for cell as before ({diff})")
    check(len(PROBE.findall(auto)) == 1, "one probe for an ANSI caller")
    check(PROBE.sub(b"", auto) == golden,
          "a CP437 caller's bytes are the door's bytes of before, less the probe")
    fixed, _ = creation_stream(DOOR, {"TANGLEMAT_CHARSET": "cp437"})
    check(fixed == golden, "with TANGLEMAT_CHARSET=cp437 the bytes are those of before exactly")


def title_over(kind, env=None, args=()):
    s = Session(DOOR, kind, charset="utf-8", env=env, args=args)
    try:
        step(s, ") to Continue", "\r", seconds=15)
        title = cells(s)
        requests = s.term.requests
        if not s.telnet:  # a telnet socket's commands are bytes above 127 of their own
            before = bytes(s.raw).split(b"\x1b[6n")[0]
            check(max(before, default=0) < 128,
                  f"{kind}: nothing but ASCII before the character set is known: {before!r}", s)
        s.expect(") to Continue")
        return title, cells(s), requests, replacement_cells(s)
    finally:
        s.close()


def every_line_the_same():
    """A UTF-8 caller over each kind of line, and with the character set set rather than
    detected: the same title and box."""
    runs = [("stdio", None, ()), ("com1", None, ()), ("socket", None, ()),
            ("com1", None, ("--charset=utf8",)), ("socket", {"TANGLEMAT_CHARSET": "utf8"}, ())]
    with ThreadPoolExecutor(max_workers=len(runs)) as pool:
        results = list(pool.map(lambda r: title_over(*r), runs))
    base_title, base_box, _, _ = results[0]
    for (kind, env, args), (title, box, requests, bad) in zip(runs, results):
        what = f"{kind} {env or ''} {' '.join(args)}".strip()
        check(first_difference(base_title, title) is None, f"{what}: the title as over stdio")
        check(first_difference(base_box, box) is None, f"{what}: the box as over stdio")
        check(bad == 0, f"{what}: no U+FFFD on the box, saw {bad}")
        want = 1 if (env or args) else 3
        check(requests == want, f"{what}: {want} position requests, saw {requests}")


def record(door):
    stream, _ = creation_stream(os.path.abspath(door))
    stream = PROBE.sub(b"", stream)
    with open(GOLDEN, "wb") as f:
        f.write(stream)
    print(f"wrote {len(stream)} bytes to {GOLDEN}")


if sys.argv[1] == "--record":
    record(sys.argv[2])
    sys.exit(0)

DOOR = os.path.abspath(sys.argv[1])
SCENARIOS = [
    ("a CP437 and a UTF-8 caller over ptys", two_callers),
    ("the CP437 caller's byte stream", cp437_stream_unchanged),
    ("a UTF-8 caller on every kind of line", every_line_the_same),
]
run_side_by_side(SCENARIOS)

finish()
