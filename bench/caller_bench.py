#!/usr/bin/python3
"""What a caller feels, measured against the floor (bench/floor.c: a title line, then an echo,
blocked in poll) in the same run: start to the first byte, start to the title with a terminal
that answers the door's questions (a pty on standard I/O and a loopback TCP socket), the screen
after a key on TCP and on the pty, the bytes of an echoed key, and the private and anonymous
memory of a lone door waiting at its first prompt. Each figure is the median of its rounds.
Any number of doors may be given (an older build beside the new one, for instance).
Usage: caller_bench.py [--rounds N] <floor> <tanglemat> [<tanglemat> ...]"""

import os
import select
import socket
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
os.environ.setdefault("TANGLEMAT_SOURCE_DIR", os.path.join(HERE, ".."))
from pyte_caller import Session  # noqa: E402

TITLE = b"Quillmoor's Tanglemat Version"
PROMPT = b"to Continue"


class Timed(Session):
    """A session whose reads are timed as they arrive, before the terminal interprets them."""

    def __init__(self, door, kind):
        self.started = time.monotonic()
        self.arrivals = []  # (time, total bytes so far)
        Session.__init__(self, door, kind)

    def pump(self, seconds):
        """Session.pump's work, each read timed (no console, no telnet on these lines)."""
        end = time.monotonic() + seconds
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return True
            if not select.select([self.fd], [], [], left)[0]:
                return True
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                return False
            if not data:
                return False
            self.raw += data
            self.arrivals.append((time.monotonic(), len(self.raw)))
            self.stream.feed(self.decoder.decode(data))
            if self.term.replies:
                self.send("".join(self.term.replies))
                self.term.replies.clear()

    def until(self, text, since=0, seconds=10):
        """The time the byte that completes text (after offset since) arrived."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            at = bytes(self.raw).find(text, since)
            if at >= 0:
                last = max(at + len(text), since + 1)
                for t, total in self.arrivals:
                    if total >= last:
                        return t
            if not self.pump(0.002):
                break
        raise SystemExit(f"no {text!r} from {self.proc.args[0]}")

    def quiet(self, seconds=0.3):
        while True:
            before = len(self.raw)
            self.pump(seconds)
            if len(self.raw) == before:
                return


def delay_acks(s):
    """A TCP caller whose stack delays its acknowledgements, as many do once a connection is
    busy: the door's second small write would wait for one."""
    if getattr(s, "client", None) is not None:
        s.client.setsockopt(socket.IPPROTO_TCP, socket.TCP_QUICKACK, 0)


def memory_kb(pid):
    private = anonymous = 0
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            name, _, value = line.partition(":")
            if name in ("Private_Clean", "Private_Dirty"):
                private += int(value.split()[0])
            elif name == "Anonymous":
                anonymous += int(value.split()[0])
    return private, anonymous


def one_round(door, floor):
    """One start of the program on each line; its figures by name (milliseconds, bytes, kB)."""
    got = {}
    for kind, label in (("stdio", "pty"), ("fdsocket", "TCP")):
        s = Timed(door, kind)
        try:
            got[f"first byte, {label}"] = (s.until(b"", seconds=10) - s.started) * 1000
            title = s.until(TITLE)
            got[f"start to title, {label}"] = (title - s.started) * 1000
            if floor:
                s.quiet(0.2)
                got[f"private kB, {label}"], got[f"anonymous kB, {label}"] = memory_kb(s.proc.pid)
                mark = len(s.raw)
                delay_acks(s)
                sent = time.monotonic()
                s.send("x")
                got[f"key to screen, {label}"] = (s.until(b"x", mark) - sent) * 1000
                continue
            s.until(PROMPT)
            s.quiet(0.2)
            got[f"private kB, {label}"], got[f"anonymous kB, {label}"] = memory_kb(s.proc.pid)
            mark = len(s.raw)
            delay_acks(s)
            sent = time.monotonic()
            s.send("\r")  # the title's prompt: the board's box is the next screen
            got[f"key to screen, {label}"] = (s.until(PROMPT, mark) - sent) * 1000
            s.quiet(0.1)
            s.send("\r")
            s.until(b"call Yourself?", mark)
            s.quiet(0.1)
            sizes = []
            for key in "abc":
                mark = len(s.raw)
                s.send(key)
                s.quiet(0.1)
                sizes.append(len(s.raw) - mark)
            got[f"bytes per echoed key, {label}"] = sizes[1]
        finally:
            s.close()
    return got


def main():
    args = sys.argv[1:]
    rounds = 5
    if args[:1] == ["--rounds"]:
        rounds, args = int(args[1]), args[2:]
    if len(args) < 2:
        raise SystemExit(__doc__)
    programs = [("floor", os.path.abspath(args[0]), True)]
    programs += [(path, os.path.abspath(path), False) for path in args[1:]]
    figures = {name: {} for name, _, _ in programs}
    # Rounds taken in turn, so a busy moment of the machine falls on every program alike.
    for _ in range(rounds):
        for name, path, floor in programs:
            for key, value in one_round(path, floor).items():
                figures[name].setdefault(key, []).append(value)
    keys = []
    for name, _, _ in programs:
        keys += [k for k in figures[name] if k not in keys]
    width = max(len(k) for k in keys)
    print(f"{'median of ' + str(rounds) + ' rounds':<{width}}  " +
          "  ".join(f"{name[-28:]:>28}" for name, _, _ in programs))
    for key in keys:
        cells = []
        for name, _, _ in programs:
            values = figures[name].get(key)
            cells.append(f"{statistics.median(values):>28.1f}" if values else f"{'-':>28}")
        print(f"{key:<{width}}  " + "  ".join(cells))


if __name__ == "__main__":
    main()
