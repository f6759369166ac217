#!/usr/bin/python3
"""The sysop's own keys from a UTF-8 terminal (tmux, C.UTF-8): `tanglemat LOCAL` takes
"José Müller" at the name prompt, shows it, and stores it in player.dat as CP437; a watcher
(`tanglemat --watch 1`) types "José Müller" and "ça va" into the chat, and the caller receives
them as CP437 bytes. A watcher on a terminal that reads slowly (a pty read a few bytes at a
time, also with its descriptor non-blocking) shows, right after attach, the door's own console
cell for cell: characters and colours, the match's bars of 80 blocks included; so do the
first two attaches on tmux.
Usage: test_sysop_utf8_tmux <tanglemat> [<build dir>]"""

import fcntl
import functools
import os
import pty
import select
import shutil
import signal
import struct
import sys
import tempfile
import termios
import time

import pyte

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Tmux, check, finish  # noqa: E402
from pyte_caller import Session, create_wrestler, door_sys, enter_match  # noqa: E402

DOOR = os.path.abspath(sys.argv[1])
SOURCE = os.environ.get("TANGLEMAT_SOURCE_DIR",
                        os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
if shutil.which("tmux") is None:
    print("FAIL: tmux is needed (scripts/install-deps.sh installs it)")
    sys.exit(1)

NAME = "José Müller"
NAME_CP437 = NAME.encode("cp437")  # b"Jos\x82 M\x81ller"

work = tempfile.mkdtemp(prefix="tanglemat-utf8-")
tm = Tmux("utf8", remain_on_exit=True, folder=work)
pane = tm.pane
wait_pane = functools.partial(tm.wait_pane, settle=0.1)
typed = tm.typed


def pane_of(name):
    """What a failed check shows of a pane."""
    return lambda: f"--- {name} ---\n" + pane(name)


def local_name_prompt():
    play = os.path.join(work, "play")
    shutil.copytree(os.path.join(SOURCE, "data"), play)
    tm("new-session", "-d", "-s", "local", "-x", "80", "-y", "25", "-c", play,
       f"env ASAN_OPTIONS=detect_leaks=0 TERM=screen-256color '{DOOR}' LOCAL")
    steps = [("to Continue", ""), ("to Continue", ""), ("call Yourself?", NAME),
             ("alignment you wish to have", "1"), ("say to the crowd", "Bonjour"),
             ("say to your opponent", "A bientot"), ("illegal object", None)]
    for prompt, answer in steps:
        if not check(wait_pane("local", prompt), f"LOCAL: the prompt {prompt!r}", "local"):
            return
        if answer is None:
            tm("send-keys", "-t", "local", "2")
        elif prompt == "call Yourself?":
            tm("send-keys", "-t", "local", "-l", NAME)
            check(wait_pane("local", "Yourself? " + NAME), "LOCAL: the name is echoed as typed",
                  pane_of("local"))
            tm("send-keys", "-t", "local", "Enter")
        else:
            typed("local", answer)
    for n in range(10):
        check(wait_pane("local", "Move You Want To Make"), "LOCAL: a move prompt", pane_of("local"))
        typed("local", str(n % 6 + 1))
        time.sleep(0.1)
    for prompt, answer in (("Object :", "40"), ("ring and rest :", "20")):
        check(wait_pane("local", prompt), f"LOCAL: the prompt {prompt!r}", pane_of("local"))
        typed("local", answer)
    check(wait_pane("local", "MAIN MENU"), "LOCAL: the wrestler is made", pane_of("local"))
    with open(os.path.join(play, "player.dat"), "rb") as f:
        data = f.read()
    record = data[360:540]
    check(len(data) == 540 and record[30:80] == NAME_CP437.ljust(50),
          f"player.dat holds the name as CP437: {record[30:80]!r}")
    check(b"\xc3" not in data, "no UTF-8 byte is stored")
    tm("send-keys", "-t", "local", "3")


def watcher_chat():
    s = Session(DOOR, "stdio", drop_text=door_sys(name="JOHN DOE", minutes=60))
    try:
        check(s.expect("to Continue", seconds=15) is not None, "the caller gets the title", s)
        tm("new-session", "-d", "-s", "sysop", "-x", "80", "-y", "25", "-c", s.dir,
           f"env ASAN_OPTIONS=detect_leaks=0 TERM=screen-256color '{DOOR}' --watch 1")
        check(wait_pane("sysop", "to Continue"), "the watcher shows the caller's screen",
              pane_of("sysop"))
        tm("send-keys", "-t", "sysop", "F10")
        check(s.wait_for("Sysop CHAT active"), "F10 opens the chat", pane_of("sysop"), s)
        before = len(s.raw)
        typed("sysop", "Hello " + NAME)
        check(s.wait_for("Hello " + NAME), "the caller sees the sysop's accents",
              pane_of("sysop"), s)
        typed("sysop", "ça va")
        check(s.wait_for("ça va"), "a line that begins with one", pane_of("sysop"), s)
        # The code page's bytes, never the terminal's UTF-8.
        sent = bytes(s.raw[before:])
        check(all(bytes([c]) in sent for c in b"\x82\x81\x87")
              and b"\xc3" not in sent, f"the caller is sent CP437: {sent!r}")
        check(wait_pane("sysop", "ça va"), "the watcher shows the chat as typed",
              pane_of("sysop"), s)
        tm("send-keys", "-t", "sysop", "Escape")
        check(s.wait_for("CHAT ended"), "Escape ends the chat", pane_of("sysop"), s)
    finally:
        s.close()


def cells(screen):
    """Each cell's character and colours, row by row. Not pyte's bold: it takes a bright colour
    (ESC [93m) for bold and keeps it through a later ESC [30m, which a terminal does not, so two
    renderings of one screen that set their colours in another order would differ there."""
    return [[(screen.buffer[y][x].data, screen.buffer[y][x].fg, screen.buffer[y][x].bg)
             for x in range(80)] for y in range(25)]


def slow_watcher(folder, piece, pause, nonblocking):
    """--watch 1 on a pty whose reader takes piece bytes at a time, pause seconds apart; the
    screen once the watcher has been quiet for half a second."""
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(folder)
        os.environ.update(TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8",
                          ASAN_OPTIONS="detect_leaks=0")
        if nonblocking:
            fcntl.fcntl(1, fcntl.F_SETFL, fcntl.fcntl(1, fcntl.F_GETFL) | os.O_NONBLOCK)
        os.execv(DOOR, [DOOR, "--watch", "1"])
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    screen = pyte.Screen(80, 25)
    stream = pyte.ByteStream(screen)
    total = 0
    end = time.monotonic() + 20
    while time.monotonic() < end:
        ready, _, _ = select.select([fd], [], [], 0.5)
        if not ready:
            if total > 0:
                break
            continue
        data = os.read(fd, piece)
        total += len(data)
        stream.feed(data)
        time.sleep(pause)
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    os.close(fd)
    return screen, total


def watcher_first_screen():
    s = Session(DOOR, "stdio", console=True, drop_text=door_sys(name="JOHN DOE", minutes=60))
    try:
        create_wrestler(s, "Jose")
        enter_match(s)
        s.pump(0.5)
        console = s.console_screen()
        check(console.count("█" * 80) == 2, "the door's console shows both bars:\n" + console)
        # The first attaches of the run, on tmux as a sysop's terminal: one made at 80 x 25, one
        # at tmux's own size and then resized, as a window made for it may be.
        for n, size in enumerate((["-x", "80", "-y", "25"], [])):
            name = f"first{n}"
            tm("new-session", "-d", "-s", name, *size, "-c", s.dir,
               f"env ASAN_OPTIONS=detect_leaks=0 TERM=screen-256color '{DOOR}' --watch 1")
            if not size:
                tm("resize-window", "-t", name, "-x", "80", "-y", "25")
            check(wait_pane(name, "Please Select Move"), f"attach {n + 1} shows the match",
                  pane_of(name))
            time.sleep(0.5)
            shown = [r.rstrip() for r in pane(name).split("\n")][:25]
            door_rows = s.console_screen().split("\n")
            check(shown[:23] == door_rows[:23] and "\ufffd" not in pane(name),
                  f"attach {n + 1} in tmux draws the door's console", pane_of(name))
            tm("kill-session", "-t", name)
        for piece, pause, nonblocking in ((7, 0.002, False), (64, 0.01, False),
                                          (5, 0.001, True)):
            what = f"{piece} bytes a read, {pause * 1000:g} ms apart" + (
                ", non-blocking" if nonblocking else "")
            # The status line's clock and time left may turn over while the watcher draws: its
            # screen is the door's console as it was before it or as it is after it.
            s.pump(0.1)
            s.console_screen()
            before = cells(s.console)
            screen, total = slow_watcher(s.dir, piece, pause, nonblocking)
            s.pump(0.1)
            s.console_screen()
            door = cells(s.console)
            got = cells(screen)
            if got == before:
                door = before
            bad = [y + 1 for y in range(25) if got[y] != door[y]]
            check(total > 0 and not bad, f"the watcher's first screen ({what}) is the door's "
                  f"console; rows that differ: {bad}\n" + "\n".join(screen.display))
            for y in bad[:2]:
                cols = [x for x in range(80) if got[y - 1][x] != door[y - 1][x]]
                print(f" row {y}, columns {cols[:8]}: watcher {[got[y - 1][x] for x in cols[:3]]}"
                      f", door {[door[y - 1][x] for x in cols[:3]]}")
            check("\ufffd" not in "".join(screen.display), f"no replacement cell ({what})")
    finally:
        s.close()


try:
    local_name_prompt()
    watcher_chat()
    watcher_first_screen()
finally:
    tm.kill()
    shutil.rmtree(work, ignore_errors=True)

finish()
