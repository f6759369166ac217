#!/usr/bin/python3
"""Measures what watching a node costs (not a test: it takes about eight minutes).
A pty caller on the door's standard I/O waits at a line prompt (the opponent's number):
 - the door's wake-ups per minute there with no watcher, then with `tanglemat --watch 1` attached
   in a tmux pane: the polls that slept (traced by strace), and the voluntary context switches
   over another stretch of the same length;
 - keystroke to watcher: a key the caller types at a line prompt until a watcher (a protocol
   client here, so the time is the door's and not tmux's) has the change, and a key typed in
   the watcher until the caller has its echo;
 - the CPU the door and the watcher use while the caller plays a match, without and with the
   watcher.
Usage: measure_watch <tanglemat> [idle seconds, default 60]"""

import os
import re
import select
import shutil
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Tmux  # noqa: E402
from pyte_caller import Session, create_wrestler, door_sys, node_socket, step  # noqa: E402

DOOR = os.path.abspath(sys.argv[1])
IDLE = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0
TICK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def switches(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("voluntary_ctxt_switches:"):
                return int(line.split()[1])
    return 0


def per_minute(count, seconds):
    return count * 60.0 / seconds


def sleeping_polls(pid, seconds):
    """The polls of pid that waited (a timeout other than 0) in seconds, traced by strace: each
    is one sleep the door woke from. None without strace."""
    if shutil.which("strace") is None:
        return None
    out = tempfile.mktemp(prefix="strace-")
    subprocess.run(["timeout", "-s", "INT", str(seconds), "strace", "-f", "-o", out,
                    "-e", "trace=poll,ppoll,epoll_wait,epoll_pwait", "-p", str(pid)],
                   stderr=subprocess.DEVNULL)
    count = 0
    with open(out) as f:
        for line in f:
            m = re.search(r"poll\(.*, (-?\d+)\)\s+=", line) or \
                re.search(r"poll\(.*, (-?\d+) <unfinished", line)
            if m and m.group(1) != "0":
                count += 1
    os.unlink(out)
    return count


class WatchPane(Tmux):
    """A private tmux server for tanglemat --watch 1, in the game folder."""

    def __init__(self, cwd):
        super().__init__("measure")
        self.cwd = cwd

    def watch(self):
        """Starts tanglemat --watch 1 in a pane of its own; its process id."""
        self("kill-session", "-t", "watch")
        self("new-session", "-d", "-s", "watch", "-x", "80", "-y", "25", "-c", self.cwd,
             f"TERM=screen-256color '{DOOR}' --watch 1")
        time.sleep(0.5)
        return int(self("display-message", "-p", "-t", "watch", "#{pane_pid}").strip())

    def detach(self):
        self.keys("watch", "C-]")
        time.sleep(0.5)


class ProtocolWatcher:
    """A watcher speaking the node protocol itself: it times what arrives."""

    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.sock.sendall(b"A\x01\x00\x01")
        self.buffer = b""

    def messages(self, timeout):
        self.sock.settimeout(timeout)
        try:
            self.buffer += self.sock.recv(65536)
        except socket.timeout:
            return []
        out = []
        while len(self.buffer) >= 3:
            size = struct.unpack("<H", self.buffer[1:3])[0]
            if len(self.buffer) < 3 + size:
                break
            out.append((chr(self.buffer[0]), self.buffer[3:3 + size]))
            self.buffer = self.buffer[3 + size:]
        return out

    def key(self, code):
        self.sock.sendall(b"K\x02\x00" + struct.pack("<H", code))

    def close(self):
        self.sock.close()


def changes_hold(payload, ch):
    """Whether a Changes payload writes the character ch somewhere."""
    at = 3
    while at + 3 <= len(payload):
        count = payload[at + 2]
        cells = payload[at + 3:at + 3 + 2 * count]
        if bytes([ord(ch)]) in cells[0::2]:
            return True
        at += 3 + 2 * count
    return False


def answer(s):
    """What the caller's screen shows typed at the opponent prompt."""
    for row in s.term.display:
        if "Wrestle : " in row:
            return row.split("Wrestle : ", 1)[1].rstrip()
    return None


def play_match(s, number=None):
    """One match against record 1 and back to the menu: from the menu, or from the opponent
    prompt with the number typed."""
    if number is None:
        s.send("2")
        step(s, "Opponent You Wish to Wrestle :", "1\r")
    else:
        s.send(number)
    for _ in range(400):
        got = s.expect("Please Select Move", ") to Continue", "MAIN MENU", "(Y/N)", seconds=15)
        if got is None:
            raise SystemExit("the match stalled:\n" + s.screen())
        if got == "Please Select Move":
            s.send("3\r")
        elif got == ") to Continue":
            s.send("\r")
        elif got == "(Y/N)":
            s.send("N")
        else:
            return


def measured(pid, what):
    c0, w0, t0 = cpu_seconds(pid), switches(pid), time.monotonic()
    what()
    return cpu_seconds(pid) - c0, switches(pid) - w0, time.monotonic() - t0


s = Session(DOOR, "stdio", drop_text=door_sys(name="JOHN DOE", minutes=120))
tmux = WatchPane(s.dir)
try:
    create_wrestler(s, "Meter Man")  # ends at the opponent list's number prompt
    s.expect("Opponent You Wish to Wrestle :")
    door = s.proc.pid
    sock = node_socket(os.path.join(s.dir, "nodes"))
    # The idle reopen of the line (at 50 and 110 idle seconds) is over before anything is
    # counted, so both idle figures are of the same door at rest.
    s.pump(120)

    _, woke, took = measured(door, lambda: s.pump(IDLE))
    polls = sleeping_polls(door, IDLE)
    print(f"idle at a line prompt, no watcher: {polls} sleeping polls in {IDLE:.0f} s;"
          f" {per_minute(woke, took):.1f} voluntary context switches a minute")

    watcher = tmux.watch()
    s.pump(1.0)
    w_cpu0, w_sw0 = cpu_seconds(watcher), switches(watcher)
    _, woke, took = measured(door, lambda: s.pump(IDLE))
    w_cpu, w_sw = cpu_seconds(watcher) - w_cpu0, switches(watcher) - w_sw0
    polls = sleeping_polls(door, IDLE)
    print(f"idle at a line prompt, one watcher: {polls} sleeping polls in {IDLE:.0f} s;"
          f" {per_minute(woke, took):.1f} voluntary context switches a minute; the watcher:"
          f" {per_minute(w_sw, took):.1f} context switches a minute, {w_cpu * 1000:.0f} ms CPU")
    tmux.detach()

    # Latency both ways at the same prompt (the opponent's number, echoed).
    client = ProtocolWatcher(sock)
    client.messages(2.0)  # the whole screen
    to_watcher, to_caller = [], []
    for i in range(100):
        key = "abcdefghij"[i % 10] if i % 20 < 10 else "\x7f"
        start = time.monotonic()
        s.send(key)
        got = False
        while not got:
            for kind, payload in client.messages(5.0):
                if kind == "D" and (key == "\x7f" or changes_hold(payload, key)):
                    got = True
            if time.monotonic() - start > 5:
                raise SystemExit(f"no change at the watcher for key {i}")
        to_watcher.append(time.monotonic() - start)
        s.pump(0.02)
    typed = ""
    for i in range(100):
        key = "klmnopqrst"[i % 10] if i % 20 < 10 else "\x08"
        typed = typed + key if key != "\x08" else typed[:-1]
        # The echo's bytes: the character in its colour, or backspace-blank-backspace.
        want = b"m" + key.encode() + b"\x1b[0m" if key != "\x08" else b"\x08 \x08"
        seen = len(s.raw)
        start = time.monotonic()
        client.key(ord(key))
        while want not in bytes(s.raw[seen:]):
            r, _, _ = select.select([s.fd], [], [], 5)
            if not r:
                raise SystemExit(f"no echo for the watcher key {i}")
            s.raw += os.read(s.fd, 65536)
        to_caller.append(time.monotonic() - start)
        s.stream.feed(s.decoder.decode(bytes(s.raw[seen:])))
        if answer(s) != typed:
            raise SystemExit(f"the caller sees {answer(s)!r}, not {typed!r}")
        client.messages(0.01)
    client.close()
    for name, samples in (("caller's key to the watcher", to_watcher),
                          ("watcher's key to the caller's echo", to_caller)):
        samples.sort()
        print(f"{name}: median {statistics.median(samples) * 1000:.2f} ms, 90th percentile"
              f" {samples[int(len(samples) * 0.9)] * 1000:.2f} ms, max {samples[-1] * 1000:.2f} ms"
              f" over {len(samples)} keys")
    # The line is empty again: the match from the number on, without a watcher.
    cpu, _, took = measured(door, lambda: play_match(s, "1\r"))
    print(f"a match without a watcher: the door {cpu * 1000:.0f} ms CPU in {took:.1f} s")
    watcher = tmux.watch()
    w0 = cpu_seconds(watcher)
    cpu, _, took = measured(door, lambda: play_match(s))
    w = cpu_seconds(watcher) - w0
    print(f"a match with a watcher: the door {cpu * 1000:.0f} ms CPU, the watcher {w * 1000:.0f} ms"
          f" CPU, in {took:.1f} s (clock ticks of {1000 / TICK:.0f} ms)")
    tmux.detach()
finally:
    tmux.kill()
    s.close()
