#!/usr/bin/python3
"""Hang-ups that close the line without a signal (a closed pty master, a closed socket), each
while the door sits in a different wait: terminal detection, a fixed pause ("File not found!"
after the title), a prompt, the referee's count, and the session log's lock held by another
node at the end. The door must be gone within 100 ms, with exit code 0 and the drop file written
back. An error ends with exit code 1 and its log line on standard error, also when LINTEL.ERR is
a FIFO nobody reads (the error stop's 2 s, then the end), and so does a line that cannot be
opened.
Usage: test_hangup_waits <tanglemat> [<build dir>]
HANGUP_RUNS=n repeats each scenario n times and prints the median time to the exit."""

import fcntl
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import check, finish, read_bytes, run_side_by_side, say  # noqa: E402
from pyte_caller import (Session, create_wrestler, door_sys, enter_match,  # noqa: E402
                         hang_up_timed)

DOOR = os.path.abspath(sys.argv[1])
RUNS = int(os.environ.get("HANGUP_RUNS", "1"))
LIMIT = 0.100  # seconds from the hang-up to the door's exit


def in_detection(s):
    if s.expect("\x1b[6n", seconds=5) is None:
        raise AssertionError("no cursor-position request")


def in_fixed_pause(s):
    # The title file is gone: "File not found!" and a 2-second pause that nothing ends early.
    for name in ("open.ans", "open.asc"):
        os.remove(os.path.join(s.dir, name))
    if s.expect("File not found!", seconds=10) is None:
        raise AssertionError("no missing-file notice")


def at_prompt(s):
    if s.expect(") to Continue", seconds=10) is None:
        raise AssertionError("no title prompt")


def in_the_count(s):
    create_wrestler(s, "Count Me Out")
    enter_match(s)
    for _ in range(400):
        got = s.expect("Refs Counting", "Please Select Move", ") to Continue", "(Y/N)", "[Y/N]",
                       seconds=15)
        if got is None:
            raise AssertionError("match stalled")
        if got == "Refs Counting":
            return  # the first digit is up and the door waits its 3 seconds
        s.send("3\r" if got == "Please Select Move" else "\r" if got == ") to Continue" else "N")
    raise AssertionError("nobody was pinned")


def log_locked_at_prompt(s):
    """At the title prompt with tanglemat.log locked by another node (this script), which the
    door meets once the hang-up has ended the session; the lock stays held until s closes."""
    at_prompt(s)
    held = open(os.path.join(s.dir, "tanglemat.log"), "ab")
    fcntl.lockf(held, fcntl.LOCK_EX)
    s.extra_files = [held]


def hang_up_in(wait, kind, answers=True):
    def run():
        times = []
        for _ in range(RUNS):
            s = Session(DOOR, kind, answers=answers)
            try:
                wait(s)
                players = os.path.join(s.dir, "player.dat")
                before = read_bytes(players) if os.path.exists(players) else None
                code, took = hang_up_timed(s)
                times.append(took)
                check(code == 0, f"exit code 0 after the hang-up, got {code}", s)
                check(took < LIMIT, f"gone within {LIMIT * 1000:.0f} ms, took {took * 1000:.0f} ms",
                      s)
                if s.drop_path.endswith("DOOR32.SYS"):
                    check(read_bytes(s.drop_path) == s.drop_before.encode(),
                          "DOOR32.SYS untouched", s)
                else:
                    check(read_bytes(s.drop_path) != s.drop_before.encode(),
                          "DOOR.SYS written back", s)
                if before is not None:
                    check(read_bytes(players) == before, "player.dat unchanged", s)
                for held in getattr(s, "extra_files", []):
                    check(" end=hang-up" in s.stderr(), "the session's line on stderr", s)
                    held.close()
            except AssertionError as e:
                check(False, str(e), s)
            finally:
                s.close()
        if times:
            say(f"  hang-up to exit: median {statistics.median(times) * 1000:.1f} ms"
                f" over {len(times)} (max {max(times) * 1000:.1f} ms)")
    return run


def error_exit_code(log_fifo=False):
    """A configuration file of three lines is error 62: exit code 1, the log line on stderr.
    With LINTEL.ERR a FIFO the log is refused, not waited on: the door ends after its 2-s stop
    (well before the run's timeout, which a hang would reach)."""
    def run():
        with tempfile.TemporaryDirectory(prefix="tanglemat-e2e-") as work:
            with open(os.path.join(work, "door.cfg"), "w", newline="") as f:
                f.write("DOOR.SYS\r\nNight Owl\r\nJane\r\n")
            log_path = os.path.join(work, "LINTEL.ERR")
            if log_fifo:
                os.mkfifo(log_path)
            env = {k: v for k, v in os.environ.items() if k != "TANGLEMAT_CONSOLE"}
            start = time.monotonic()
            try:
                done = subprocess.run([DOOR, "door.cfg"], cwd=work, env=env,
                                      stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.PIPE, timeout=20)
            except subprocess.TimeoutExpired:
                check(False, "the door hung on the error log")
                return
            took = time.monotonic() - start
            err = done.stderr.decode("latin-1")
            check(done.returncode == 1, f"exit code 1 after an error, got {done.returncode}")
            check(not os.path.exists(os.path.join(work, "DOOR.SYS")), "no drop file written")
            if log_fifo:
                say(f"  ended {took:.2f} s after the start (the stop is 2 s)")
                check("cannot write LINTEL.ERR (" in err, f"the log's failure on stderr: {err!r}")
                check("Lintel: ERROR #  62  in Line 12" in err, f"the entry on stderr: {err!r}")
                return
            log = read_bytes(log_path).decode("latin-1").strip()
            check(log.startswith("Lintel: ERROR #  62  in Line 12"), f"LINTEL.ERR: {log!r}")
            check(log in err, f"stderr: {done.stderr!r}")
    return run


def unusable_line():
    """A line the door cannot open is the error of location 13 with its cause, exit code 1, not
    a hang-up nor standard I/O instead: a missing device, a file, a descriptor not open, no
    line at all."""
    # Root opens /etc/passwd and finds no terminal; another user may not open it at all.
    passwd = "not a terminal" if os.geteuid() == 0 else "Permission denied"
    settings = {"/dev/nonexistent": "No such file or directory", "/etc/passwd": passwd,
                "fd:77": "no open socket or terminal", "bogus:thing": "names no line"}
    runs = []
    for setting, cause in settings.items():
        work = tempfile.TemporaryDirectory(prefix="tanglemat-e2e-")
        with open(os.path.join(work.name, "door.cfg"), "w", newline="") as f:
            f.write("DOOR.SYS\r\nNight Owl\r\nJane\r\nSysop\r\n")
        with open(os.path.join(work.name, "DOOR.SYS"), "w", newline="") as f:
            f.write(door_sys())
        env = {k: v for k, v in os.environ.items() if k != "TANGLEMAT_CONSOLE"}
        env["TANGLEMAT_COM1"] = setting
        proc = subprocess.Popen([DOOR, "door.cfg"], cwd=work.name, env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE)
        runs.append((setting, cause, work, proc))
    for setting, cause, work, proc in runs:
        with work:
            try:
                _, err = proc.communicate(timeout=20)
            except subprocess.TimeoutExpired:
                proc.kill()
                check(False, f"{setting}: the door did not end")
                continue
            err = err.decode("latin-1")
            log_path = os.path.join(work.name, "LINTEL.ERR")
            log = read_bytes(log_path).decode("latin-1") if os.path.exists(log_path) else ""
            session = read_bytes(os.path.join(work.name, "tanglemat.log")).decode("latin-1")
            check(proc.returncode == 1, f"{setting}: exit code 1, got {proc.returncode}")
            check(f"tanglemat: the caller's line COM1: TANGLEMAT_COM1={setting}: " in err
                  and cause in err, f"{setting}: the cause on stderr: {err!r}")
            check("in Line 13 " in log, f"{setting}: location 13 in LINTEL.ERR: {log!r}")
            check(session.endswith(" end=error\n"), f"{setting}: logged as an error: {session!r}")


SCENARIOS = [
    ("detection, pty as COM1", hang_up_in(in_detection, "com1", answers=False)),
    ("detection, standard I/O pty", hang_up_in(in_detection, "stdio", answers=False)),
    ("detection, raw socket", hang_up_in(in_detection, "fdsocket", answers=False)),
    ("detection, telnet socket", hang_up_in(in_detection, "socket", answers=False)),
    ("fixed pause, standard I/O pty", hang_up_in(in_fixed_pause, "stdio")),
    ("fixed pause, raw socket", hang_up_in(in_fixed_pause, "fdsocket")),
    ("title prompt, pty as COM1", hang_up_in(at_prompt, "com1")),
    ("title prompt, raw socket", hang_up_in(at_prompt, "fdsocket")),
    ("the count, standard I/O pty", hang_up_in(in_the_count, "stdio")),
    ("the count, raw socket", hang_up_in(in_the_count, "fdsocket")),
    ("the session log's lock, raw socket", hang_up_in(log_locked_at_prompt, "fdsocket")),
    ("the session log's lock, pty as COM1", hang_up_in(log_locked_at_prompt, "com1")),
    ("an error's exit code", error_exit_code()),
    ("an error with LINTEL.ERR a FIFO", error_exit_code(log_fifo=True)),
    ("a line that cannot be opened", unusable_line),
]

run_side_by_side(SCENARIOS)

finish()
