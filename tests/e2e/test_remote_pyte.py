#!/usr/bin/python3
"""A remote caller end to end: a pyte terminal as the caller over a pty named by TANGLEMAT_COM1,
over the door's standard I/O and over a telnet socket handed over in DOOR32.SYS. It answers the
cursor-position request, creates a wrestler and wrestles, and sees what the sysop's console
shows; a plain terminal gets bare text; a hang-up mid-match on every line (and SIGHUP, SIGTERM)
ends the door at once with the drop file written back and player.dat untouched.
Usage: test_remote_pyte <tanglemat> [<build dir>]"""

import os
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import check, finish, in_session, read_bytes, run_side_by_side, say  # noqa: E402
from pyte_caller import create_wrestler, enter_match, play_to_the_end  # noqa: E402

DOOR = os.path.abspath(sys.argv[1])


def same_as_console(s, where):
    """The caller's rows 1 to 23 are the sysop's console rows (drawn by curses on its pty)."""
    if s.console_fd < 0:
        return
    s.pump(0.2)
    check(s.screen(1, 23) == s.console_screen(1, 23),
          f"{where}: the caller sees what the local console shows\n--- console:\n"
          + s.console_screen(), s)


def check_drop_file(s):
    now = read_bytes(s.drop_path)
    if s.drop_path.endswith("DOOR32.SYS"):
        check(now == s.drop_before.encode(), "DOOR32.SYS left as it was (never written)", s)
    else:
        check(now != s.drop_before.encode(), "DOOR.SYS written back", s)


def title_without_fixed_waits(s):
    """Detection ends with the terminal's last answer: the title follows it at once, not at the
    end of a one-second window."""
    check(s.expect(") to Continue", seconds=15) is not None, "title shown", s)
    took = time.monotonic() - s.replied_at if s.replied_at is not None else None
    check(took is not None and took < 0.5,
          f"title within 0.5 s of the last answer, took {took}", s)
    if took is not None:
        say(f"  title {took * 1000:.0f} ms after the last answer")


def full_game(s):
    title_without_fixed_waits(s)
    create_wrestler(s, "Rowdy Rick")
    # The detection's request, then the character-set probe's two.
    check(s.term.requests == 3, f"three cursor-position requests, saw {s.term.requests}", s)
    same_as_console(s, "opponent list")
    enter_match(s)
    check("Rowdy Rick" in s.screen(), "the caller's wrestler on the match screen", s)
    same_as_console(s, "match screen")
    play_to_the_end(s)  # raises unless the match ends and the menu comes back
    same_as_console(s, "main menu after the match")
    check(b"Rowdy Rick" in read_bytes(os.path.join(s.dir, "player.dat")), "wrestler stored", s)
    s.send("3")
    code = s.wait_exit(10)
    check(code == 0, f"quit ends the door with 0, got {code}", s)
    check_drop_file(s)


def hang_up_mid_match(how):
    def run(s):
        create_wrestler(s, "Hangman")
        enter_match(s)
        s.send("1\r")
        s.expect("Please Select Move", ") to Continue")
        players = read_bytes(os.path.join(s.dir, "player.dat"))
        at = time.monotonic()
        if how in ("SIGHUP", "SIGTERM"):
            os.kill(s.proc.pid, getattr(signal, how))
        else:
            s.hang_up()
        code = s.wait_exit(5)
        took = time.monotonic() - at
        check(code == 0, f"exit code 0 after the hang-up, got {code}", s)
        check(took < 1.0, f"gone within a second, took {took:.2f} s", s)
        say(f"  exit {took * 1000:.0f} ms after the hang-up")
        check(read_bytes(os.path.join(s.dir, "player.dat")) == players, "player.dat unchanged", s)
        check_drop_file(s)
    return run


def plain_terminal(s):
    start = time.monotonic()
    check(s.expect(") to Continue", seconds=15) is not None, "title shown", s)
    took = time.monotonic() - start
    check(s.term.requests == 2, f"two requests, saw {s.term.requests}", s)
    check(3.9 < took < 8, f"two 2-second waits before the title, took {took:.1f} s", s)
    after = bytes(s.raw).split(b"\x1b[6n")[-1]
    check(b"\x1b" not in after, "bare text after detection", s)


SCENARIOS = [
    ("pty as COM1: full game", full_game, ("com1",), {"console": True}),
    ("standard I/O: full game", full_game, ("stdio",), {}),
    ("telnet socket (DOOR32.SYS): full game", full_game, ("socket",), {}),
    ("plain terminal", plain_terminal, ("stdio",), {"answers": False}),
    ("hang-up on the pty", hang_up_mid_match("close"), ("com1",), {}),
    ("hang-up on standard I/O", hang_up_mid_match("close"), ("stdio",), {}),
    ("hang-up on the telnet socket", hang_up_mid_match("close"), ("socket",), {}),
    ("hang-up on a raw socket (fd:N)", hang_up_mid_match("close"), ("fdsocket",), {}),
    ("SIGHUP", hang_up_mid_match("SIGHUP"), ("stdio",), {}),
    ("SIGTERM", hang_up_mid_match("SIGTERM"), ("socket",), {}),
]

run_side_by_side([(name, in_session, DOOR, fn, args, kw)
                  for name, fn, args, kw in SCENARIOS])

finish()
