#!/usr/bin/python3
"""Who the sysop's commands trust. A nodes folder that is a symbolic link or open to everyone
is refused by --watch, --nodes, --delete-player and --reset (exit 1, the reason said), and a
door there plays on without a socket. A server that asks for the shell unasked gets no shell
in --watch. As root: a fake node served by another user (uid 65534) from a folder of his own,
or from root's folder, is refused by --watch before anything is read, no shell starts, --nodes
reports it as skipped and it counts as no session; a second machine sharing the game folder
(another host name) lists this one's node as elsewhere and never removes its live socket. A TANGLEMAT_CONSOLE that names the caller's
own line (standard I/O or a COM1 device) is refused as a console, and the caller plays on.
Usage: test_watch_trust <tanglemat> [<build dir>]"""

import os
import pty
import select
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import check, finish  # noqa: E402
from pyte_caller import Session, node_socket  # noqa: E402

DOOR = os.path.abspath(sys.argv[1])
FAKE_UID = 65534
work = tempfile.mkdtemp(prefix="tanglemat-trust-")
marker = os.path.join(work, "a-shell-ran")
shell = os.path.join(work, "shell.sh")
with open(shell, "w") as f:
    f.write(f"#!/bin/sh\ntouch '{marker}'\n")
os.chmod(shell, 0o755)


def command(folder, *args, cwd=None):
    run = subprocess.run([DOOR, *args], cwd=cwd or work, capture_output=True, text=True,
                         env=dict(os.environ, TANGLEMAT_NODES=folder, SHELL=shell), timeout=20,
                         stdin=subprocess.DEVNULL)
    return run.returncode, run.stdout + run.stderr


def message(kind, payload=b""):
    return kind + struct.pack("<H", len(payload)) + payload


def watch_on_a_terminal(folder, label="1", seconds=10):
    """--watch on a pty of its own, as a sysop's terminal; a key now and then ends what it
    shows at the end. The exit code and what it wrote."""
    pid, fd = pty.fork()
    if pid == 0:
        os.environ.update(TANGLEMAT_NODES=folder, SHELL=shell, TERM="xterm")
        os.execv(DOOR, [DOOR, "--watch", label])
    out = b""
    end = time.monotonic() + seconds
    code = None
    while time.monotonic() < end:
        ready, _, _ = select.select([fd], [], [], 0.2)
        if ready:
            try:
                out += os.read(fd, 65536)
            except OSError:
                pass
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            code = os.waitstatus_to_exitcode(status)
            break
        os.write(fd, b" ")
    if code is None:
        os.kill(pid, 9)
        os.waitpid(pid, 0)
    os.close(fd)
    return code, out.decode("utf-8", "replace")


class FakeNode:
    """A server at a node's socket that asks for the shell the moment anyone connects, and
    notes what it was sent. As another user when uid is given: a child that binds (as root,
    or as that user in his own folder) and listens as that user."""

    def __init__(self, path, uid=None, bind_as_root=False):
        self.path = path
        self.report_r, report_w = os.pipe()
        ready_r, ready_w = os.pipe()
        self.pid = os.fork()
        if self.pid == 0:
            os.close(self.report_r)
            os.close(ready_r)
            try:
                server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                if uid is not None and bind_as_root:
                    server.bind(path)
                if uid is not None:
                    os.setgid(uid)
                    os.setuid(uid)
                if uid is None or not bind_as_root:
                    server.bind(path)
                server.listen(4)  # the credentials a client sees are taken here
                os.write(ready_w, b"1")
                while True:
                    c, _ = server.accept()
                    c.settimeout(1)
                    got = b""
                    try:
                        c.sendall(message(b"S"))
                        while b"T\x00\x00" not in got:
                            more = c.recv(4096)
                            if not more:
                                break
                            got += more
                    except OSError:
                        pass
                    os.write(report_w, b"connected:" + got.hex().encode() + b";")
                    c.close()
            except Exception as e:  # noqa: BLE001
                os.write(ready_w, b"0" + str(e).encode())
            os._exit(0)
        os.close(report_w)
        os.close(ready_w)
        self.started = os.read(ready_r, 4096)
        os.close(ready_r)

    def report(self):
        os.set_blocking(self.report_r, False)
        try:
            return os.read(self.report_r, 65536).decode()
        except BlockingIOError:
            return ""

    def stop(self):
        os.kill(self.pid, 9)
        os.waitpid(self.pid, 0)
        os.close(self.report_r)
        if os.path.lexists(self.path):
            os.remove(self.path)


def refused_everywhere(folder, said, what):
    for args in (("--watch", "1"), ("--nodes",), ("--delete-player", "DUMMY1"),
                 ("--reset", "--yes")):
        code, out = command(folder, *args)
        check(code == 1 and said in out, f"{what}: {args[0]} exits 1 and says why",
              f"{code} {out!r}")


try:
    # Folders others may reach: refused by every command, and by the door (which plays on).
    real = os.path.join(work, "real-nodes")
    os.mkdir(real, 0o700)
    linked = os.path.join(work, "linked-nodes")
    os.symlink(real, linked)
    fake = FakeNode(node_socket(real))
    refused_everywhere(linked, "is a symbolic link", "a symlinked nodes folder")
    check(fake.report() == "", "nothing connected to the server behind the link")
    fake.stop()
    open_folder = os.path.join(work, "open-nodes")
    os.mkdir(open_folder)
    os.chmod(open_folder, 0o777)
    refused_everywhere(open_folder, "has mode 0777", "a nodes folder of mode 0777")
    s = Session(DOOR, "stdio", env={"TANGLEMAT_NODES": open_folder})
    try:
        check(s.expect("to Continue", seconds=15) is not None, "the door plays on",
              s.screen())
        check("no socket for node 1" in s.stderr() and "has mode 0777" in s.stderr(),
              "the door says why it has no socket", s.stderr())
        check(os.listdir(open_folder) == [], "and makes none there")
    finally:
        s.close()

    # A server of this user's that asks for the shell unasked: answered, and no shell.
    os.chmod(real, 0o700)
    fake = FakeNode(node_socket(real))
    code, out = watch_on_a_terminal(real)
    told = fake.report()
    fake.stop()
    check(code == 0, "--watch ends when the server closes", f"{code} {out[-300:]!r}")
    check(not os.path.exists(marker), "no shell ran without the sysop's F5")
    check("connected:" in told and "540000" in told,
          "the server's request was answered (ShellEnded)", told)

    if os.geteuid() != 0:
        print(f"SKIP: a fake node of another user needs root to act as uid {FAKE_UID}")
    else:
        # His own folder: refused before any connection is made.
        theirs = os.path.join(work, "their-nodes")
        os.mkdir(theirs, 0o700)
        os.chown(theirs, FAKE_UID, FAKE_UID)
        os.chmod(work, 0o711)
        fake = FakeNode(node_socket(theirs), uid=FAKE_UID)
        check(fake.started == b"1", "the fake listens as uid 65534", fake.started.decode())
        code, out = watch_on_a_terminal(theirs)
        check(code == 1 and f"belongs to uid {FAKE_UID}, not to uid 0" in out,
              "--watch refuses a folder of another user", f"{code} {out[-300:]!r}")
        refused_everywhere(theirs, f"belongs to uid {FAKE_UID}", "another user's folder")
        check(fake.report() == "", "nobody connected to the fake")
        fake.stop()

        # Root's own folder, the socket served by another user: refused by its credentials.
        mine = os.path.join(work, "root-nodes")
        os.mkdir(mine, 0o700)
        fake = FakeNode(node_socket(mine), uid=FAKE_UID, bind_as_root=True)
        check(fake.started == b"1", "the fake listens as uid 65534", fake.started.decode())
        code, out = watch_on_a_terminal(mine)
        check(code == 1 and f"is served by uid {FAKE_UID}, not by this user or root" in out,
              "--watch refuses a server of another user", f"{code} {out[-300:]!r}")
        code, out = command(mine, "--nodes")
        check(code == 0 and f"served by uid {FAKE_UID}" in out and "skipped" in out,
              "--nodes reports it skipped", f"{code} {out!r}")
        game = os.path.join(work, "game")
        os.mkdir(game)
        code, out = command(mine, "--reset", "--yes", cwd=game)
        check(code == 0, "it counts as no session: --reset goes ahead", f"{code} {out!r}")
        told = fake.report()
        check(told.count("connected:") >= 2 and "connected:;" * told.count("connected:") == told,
              "the fake was sent nothing by --watch or --nodes", told)
        check(os.path.exists(fake.path), "its socket is not removed")
        fake.stop()
    check(not os.path.exists(marker), "no shell ran at all")

    # A second machine sharing the game folder, played by another host name (a UTS namespace
    # of its own): each sees the other's nodes as there, and removes only its own stale ones.
    if os.geteuid() != 0 or shutil.which("unshare") is None:
        print("SKIP: a second machine's name needs root and unshare")
    else:
        s = Session(DOOR, "stdio")
        try:
            check(s.expect("to Continue", seconds=15) is not None, "a door on node 1",
                  s.screen())
            folder = os.path.join(s.dir, "nodes")
            live = node_socket(folder)
            gone = os.path.join(folder, "2@bbs-two.sock")
            left = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            left.bind(gone)  # a socket the other machine's killed door left
            left.close()

            def there(*args):
                run = subprocess.run(["unshare", "-u", "sh", "-c",
                                      'hostname bbs-two && exec "$@"', "sh", DOOR, *args],
                                     cwd=s.dir, capture_output=True, text=True, timeout=20,
                                     stdin=subprocess.DEVNULL,
                                     env=dict(os.environ, SHELL=shell))
                return run.returncode, run.stdout + run.stderr

            code, out = command(folder, "--nodes")
            check(code == 0 and "2     (on bbs-two)" in out and "JOHN DOE" in out,
                  "here: the other machine's node is listed as there", out)
            check(os.path.exists(gone), "here: the other machine's socket is left alone")
            code, out = there("--nodes")
            host = os.path.basename(live)[2:-5]
            check(code == 0 and f"1     (on {host})" in out,
                  "there: this machine's node is listed as here", f"{code} {out!r}")
            check(os.path.exists(live), "there: this machine's live socket is not removed")
            check(not os.path.exists(gone), "there: its own stale socket is removed")
            code, out = there("--watch", "1")
            check(code == 1 and f"node 1 runs on {host}; watch it there" in out,
                  "there: --watch says where node 1 runs", f"{code} {out!r}")
            code, out = there("--delete-player", "DUMMY1")
            check(code == 1 and "1 node is in a session" in out,
                  "there: a node here is a session there", f"{code} {out!r}")
            s.send("\r")
            check(s.wait_for("BBS   :"), "the door here plays on", s.screen())
        finally:
            s.close()

    # TANGLEMAT_CONSOLE naming the caller's own line.
    for kind in ("stdio", "com1"):
        s = Session(DOOR, kind, console_on_line=True)
        try:
            check(s.expect("to Continue", seconds=15) is not None,
                  f"{kind}: the caller plays on", s.screen())
            err = s.stderr()
            check("TANGLEMAT_CONSOLE=" in err and "it is the caller's line" in err,
                  f"{kind}: the console on the caller's line is refused", err)
            lintel = os.path.join(s.dir, "LINTEL.ERR")
            check(os.path.exists(lintel), f"{kind}: and logged in LINTEL.ERR")
        finally:
            s.close()
finally:
    shutil.rmtree(work, ignore_errors=True)

finish()
