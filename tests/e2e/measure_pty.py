#!/usr/bin/python3
"""Measures the door over a pty as COM1 (not a test: it takes a minute).
Prints, in one run: the detection's time for an ANSI CP437, an ANSI UTF-8 and a plain terminal
(from the first cursor-position request to the title); the median keystroke-to-echo time at a
line prompt for a CP437 and a UTF-8 caller side by side, their keys taken in turn (accented
letters among them); and the CPU time the door uses in 60 idle seconds at that prompt.
Usage: measure_pty <tanglemat> [idle seconds]"""

import os
import select
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pyte_caller import Session  # noqa: E402

TITLE = b"Quillmoor's Tanglemat Version"


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def detection_seconds(door, charset, answers):
    """From the first request's arrival to the title's first line."""
    s = Session(door, "com1", charset=charset, answers=answers)
    try:
        asked = None
        end = time.monotonic() + 15
        while time.monotonic() < end:
            s.pump(0.005)
            if asked is None and b"\x1b[6n" in s.raw:
                asked = time.monotonic()
            if asked is not None and TITLE in s.raw:
                return time.monotonic() - asked
        raise SystemExit(f"no title for {charset} (answers {answers})")
    finally:
        s.close()


def to_name_prompt(s):
    for _ in range(2):
        s.expect(") to Continue", seconds=15)
        s.send("\r")
    s.expect("call Yourself?")


def echo_time(s, key):
    """Seconds from a key to its echo: the key in the caller's charset, DEL as the erase."""
    start = time.monotonic()
    s.send(key)
    want = key.encode(s.charset) if key != "\x7f" else b"\x08 \x08"
    got = b""
    while want not in got:
        r, _, _ = select.select([s.fd], [], [], 5)
        if not r:
            raise SystemExit(f"no echo for {key!r} ({s.charset}): {got!r}")
        got += os.read(s.fd, 4096)
    return time.monotonic() - start


def summary(samples):
    samples = sorted(samples)
    return (f"median {statistics.median(samples) * 1000:.2f} ms,"
            f" 90th percentile {samples[int(len(samples) * 0.9)] * 1000:.2f} ms,"
            f" max {samples[-1] * 1000:.2f} ms")


door = os.path.abspath(sys.argv[1])
idle = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0

for label, charset, answers in (("ANSI CP437", "cp437", True), ("ANSI UTF-8", "utf-8", True),
                                ("plain", "cp437", False)):
    print(f"detection, {label} terminal: {detection_seconds(door, charset, answers):.3f} s")

callers = {charset: Session(door, "com1", charset=charset) for charset in ("cp437", "utf-8")}
try:
    for s in callers.values():
        to_name_prompt(s)
    letters = "abcdéfghijklmnüopqrstuvwxyzç"
    samples = {charset: [] for charset in callers}
    for i in range(200):
        key = letters[i % len(letters)] if i % 40 < 20 else "\x7f"
        for charset, s in callers.items():
            samples[charset].append(echo_time(s, key))
    for charset, got in samples.items():
        print(f"keystroke to echo, {charset} caller, {len(got)} keys: {summary(got)}")
    s = callers["utf-8"]
    s.pump(0.5)
    cpu0, t0 = cpu_seconds(s.proc.pid), time.monotonic()
    s.pump(idle)
    cpu1, t1 = cpu_seconds(s.proc.pid), time.monotonic()
    print(f"CPU in {t1 - t0:.0f} idle seconds at the prompt: {(cpu1 - cpu0) * 1000:.0f} ms"
          f" (clock ticks of {1000 / os.sysconf('SC_CLK_TCK'):.0f} ms)")
finally:
    for s in callers.values():
        s.close()
