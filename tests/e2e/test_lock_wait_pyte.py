#!/usr/bin/python3
"""A door waiting for player.dat while another node holds its lock (here this script, holding
an fcntl write lock as a stopped node would): a hang-up (SIGHUP, SIGTERM, the line closed on a
pty, on standard I/O, on a socket) ends it at once the carrier-lost way, with the drop file
written back; a lock freed lets it go on; a lock never freed ends it after 30 s in the error
log with Device Timeout at player.dat's location.
Usage: test_lock_wait_pyte <tanglemat> [<build dir>]"""

import fcntl
import os
import re
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import check, finish, in_session, read_bytes, run_side_by_side, say  # noqa: E402

DOOR = os.path.abspath(sys.argv[1])


# Two records of zero bytes: the caller has none.
PLAYERS = bytes(360)


def wait_on_the_lock(s):
    """Holds player.dat's lock, then leads the caller to where the door looks for his wrestler;
    returns the open file that holds the lock. The door is alive and waiting afterwards. The
    lock is this process's: opening and closing player.dat again here would drop it."""
    path = os.path.join(s.dir, "player.dat")
    held = open(path, "wb+")
    held.write(PLAYERS)
    held.flush()
    fcntl.lockf(held, fcntl.LOCK_EX)
    for _ in range(2):  # detection and the title, then the board's box
        if s.expect(") to Continue", seconds=15) is None:
            raise AssertionError("no continue prompt")
        s.send("\r")
    s.pump(1.0)
    if not check(s.proc.poll() is None, "the door waits while the lock is held", s):
        raise AssertionError("the door did not wait")
    check("call Yourself?" not in s.screen(), "nothing goes on past the lock", s)
    return held


def hang_up(how):
    def run(s):
        held = wait_on_the_lock(s)
        at = time.monotonic()
        if how in ("SIGHUP", "SIGTERM"):
            os.kill(s.proc.pid, getattr(signal, how))
        else:
            s.hang_up()
        code = s.wait_exit(5)
        took = time.monotonic() - at
        held.close()
        check(code == 0, f"exit code 0 after the hang-up, got {code}", s)
        check(took < 1.0, f"gone within a second, took {took:.2f} s", s)
        say(f"  exit {took * 1000:.0f} ms after the hang-up")
        check(read_bytes(os.path.join(s.dir, "player.dat")) == PLAYERS, "player.dat unchanged", s)
        if s.drop_path.endswith("DOOR32.SYS"):
            check(read_bytes(s.drop_path) == s.drop_before.encode(), "DOOR32.SYS never written", s)
        else:
            check(read_bytes(s.drop_path) != s.drop_before.encode(), "DOOR.SYS written back", s)
    return run


def freed(s):
    held = wait_on_the_lock(s)
    at = time.monotonic()
    held.close()  # the other node is done
    check(s.expect("call Yourself?", seconds=5) is not None, "creation follows the freed lock", s)
    took = time.monotonic() - at
    check(took < 1.0, f"going on within a second, took {took:.2f} s", s)
    say(f"  on {took * 1000:.0f} ms after the lock was freed")


def never_freed(s):
    held = wait_on_the_lock(s)
    at = time.monotonic()
    code = s.wait_exit(45)
    took = time.monotonic() - at
    held.close()
    check(code == 1, f"exit code 1 after the error, got {code}", s)
    # The 1 s already waited, then the rest of the 30 s, then the error screen's 2-s pause.
    check(27 < took < 34, f"the door gave up after 30 s, took {took + 1:.1f} s", s)
    log_path = os.path.join(s.dir, "LINTEL.ERR")
    log = read_bytes(log_path).decode("latin-1") if os.path.exists(log_path) else ""
    check(re.search(r"ERROR # +24 +in Line +100 ", log) is not None,
          f"LINTEL.ERR holds Device Timeout at location 100: {log!r}", s)
    say(f"  ended {took + 1:.1f} s into the wait")


SCENARIOS = [
    ("SIGHUP during the lock wait", hang_up("SIGHUP"), ("stdio",), {}),
    ("SIGTERM during the lock wait", hang_up("SIGTERM"), ("com1",), {}),
    ("standard I/O closed during the lock wait", hang_up("close"), ("stdio",), {}),
    ("pty closed during the lock wait", hang_up("close"), ("com1",), {}),
    ("telnet socket closed during the lock wait", hang_up("close"), ("socket",), {}),
    ("the lock freed", freed, ("stdio",), {}),
    ("the lock never freed", never_freed, ("stdio",), {}),
]

run_side_by_side([(name, in_session, DOOR, fn, args, kw)
                  for name, fn, args, kw in SCENARIOS])

finish()
