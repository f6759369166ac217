#!/usr/bin/python3
"""The sysop's console of a node from another terminal: a pty caller plays on the door's
standard I/O, where the door draws nothing of its own; on a tmux terminal (80 x 25, UTF-8)
`tanglemat --nodes` lists him and `tanglemat --watch 1` shows his screen and the status line.
F10 there opens the chat on the caller's screen and what the sysop types reaches him; F5 runs a
shell in the watcher's terminal while the caller is told; a terminal too small says so; Ctrl-]
detaches and the caller plays on. Another user (uid 65534) is refused by the peer credentials
even with the folder and socket opened to everyone, and his own --nodes (run from a copy of
the door he can reach, the build may be in a private folder) refuses root's folder. Two doors that call themselves node 1 get
two sockets, and the second is watched by its own name. When the door ends, the watcher says
so and exits 0, and the socket is gone.
Usage: test_watch_tmux <tanglemat> [<build dir>]"""

import functools
import os
import shutil
import socket
import stat
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Tmux, check, finish, show_on_failure  # noqa: E402
from pyte_caller import Session, door_for_others, door_sys, node_socket  # noqa: E402

DOOR = os.path.abspath(sys.argv[1])
if shutil.which("tmux") is None:
    print("FAIL: tmux is needed (scripts/install-deps.sh installs it)")
    sys.exit(1)

work = tempfile.mkdtemp(prefix="tanglemat-watch-")
tm = Tmux("watch", folder=work)
pane = functools.partial(tm.pane, "sysop")
wait_pane = functools.partial(tm.wait_pane, "sysop")
keys = functools.partial(tm.keys, "sysop")
shell_line = functools.partial(tm.typed, "sysop")  # a command line at the pane's shell
show_on_failure(lambda: "--- sysop's terminal ---\n" + pane())


def pane_rows():
    return pane().split("\n")


def nodes(cwd, env=None, user=None, door=DOOR):
    run = subprocess.run([door, "--nodes"], cwd=cwd, capture_output=True, text=True,
                         env=dict(os.environ, **(env or {})), user=user, timeout=10)
    return run.returncode, run.stdout + run.stderr


def ask_as(uid, path):
    """Connects to the socket as another user (a child that drops to uid) and sends what
    --watch sends first; returns the type and text of the door's answer."""
    r, w = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(r)
        answer = b"-"
        try:
            os.setgid(uid)
            os.setuid(uid)
            c = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            c.settimeout(5)
            c.connect(path)
            try:
                c.sendall(b"A\x01\x00\x01")
            except OSError:
                pass  # refused at once: the door's answer is still there to read
            data = b""
            while len(data) < 3 or len(data) < 3 + struct.unpack("<H", data[1:3])[0]:
                more = c.recv(4096)
                if not more:
                    break
                data += more
            answer = data
        except Exception as e:  # noqa: BLE001
            answer = ("error " + str(e)).encode()
        os.write(w, answer)
        os._exit(0)
    os.close(w)
    data = b""
    while True:
        more = os.read(r, 4096)
        if not more:
            break
        data += more
    os.close(r)
    os.waitpid(pid, 0)
    if len(data) >= 3 and data[0:1] in (b"R", b"F"):
        return chr(data[0]), data[3:].decode("latin-1")
    return "?", data.decode("latin-1")


def start_sysop_terminal(cwd):
    tm("kill-session", "-t", "sysop")
    tm("new-session", "-d", "-s", "sysop", "-x", "80", "-y", "25", "-c", cwd,
       "env PS1='$ ' TERM=screen-256color sh")
    time.sleep(0.3)


s = Session(DOOR, "stdio", drop_text=door_sys(name="JOHN DOE", minutes=60))
try:
    check(s.expect("to Continue", seconds=15) is not None, "the caller gets the title", s)
    folder = os.path.join(s.dir, "nodes")
    sock = node_socket(folder)
    check(os.path.isdir(folder) and stat.S_IMODE(os.stat(folder).st_mode) == 0o700,
          "nodes/ beside player.dat, mode 0700")
    check(os.path.exists(sock) and stat.S_IMODE(os.stat(sock).st_mode) == 0o600,
          "nodes/1@<host>.sock, mode 0600")

    # --nodes on the sysop's terminal.
    start_sysop_terminal(s.dir)
    shell_line(f"'{DOOR}' --nodes; echo nodes-exit=$?")
    check(wait_pane("nodes-exit=0"), "--nodes ran and exited 0")
    listing = pane()
    line = next((r for r in listing.split("\n") if r.startswith("1 ")), "")
    check("JOHN DOE" in line and "title screens" in line and "cp437" in line,
          f"--nodes lists node 1, its caller, his character set and what he does: {line!r}")
    check(" 60 " in line or " 59 " in line, f"the minutes left: {line!r}")

    # --watch 1: the caller's screen and the status line, as a local sysop sees them.
    keys("clear", "Enter")
    shell_line(f"'{DOOR}' --watch 1; echo watch-exit=$?")
    check(wait_pane("to Continue"), "the watcher shows the caller's screen", s)
    rows = pane_rows()
    check(len(rows) >= 25 and "JOHN DOE" in rows[23] and "Quillmoor's Tanglemat" in rows[23],
          "the status line's caller row", s)
    check("HOME=Help" in rows[24], "the status line's second row", s)
    caller_rows = s.screen(1, 23).split("\n")
    same = all(rows[i].rstrip() == caller_rows[i].rstrip() for i in range(23))
    check(same, "rows 1 to 23 are the caller's screen, character for character", s)

    # The caller plays on; the watcher follows.
    s.send("\r")
    check(s.wait_for("BBS   :"), "the caller's next screen", s)
    check(wait_pane("BBS   :"), "the watcher follows the caller's screen", s)

    # F10: the chat on the caller's screen; the sysop's typing reaches him, and his the sysop.
    keys("F10")
    check(s.wait_for("Sysop CHAT active"), "F10 from the watcher opens the chat for the caller", s)
    check(wait_pane("Sysop CHAT active"), "the watcher shows the chat", s)
    _, doing = nodes(s.dir)
    check(" chat" in doing, f"--nodes says chat: {doing!r}")
    keys("-l", "hello caller")
    keys("Enter")
    check(s.wait_for("hello caller"), "the sysop's text reaches the caller", s)
    s.send("hi sysop\r")
    check(wait_pane("hi sysop"), "the caller's text reaches the watcher", s)
    keys("Escape")
    check(s.wait_for("CHAT ended"), "Escape from the watcher ends the chat", s)
    s.expect("to Continue", seconds=5)
    s.send("\r")
    check(s.wait_for("BBS   :"), "the interrupted screen comes back", s)

    # F5: the shell runs on the watcher's terminal; the caller is told, and waits.
    keys("F5")
    check(s.wait_for("Sysop has exited to DOS"), "the caller is told of the shell", s)
    check(wait_pane("$ "), "a shell prompt on the watcher's terminal", s)
    shell_line("echo shell-$((6*7))")
    check(wait_pane("shell-42"), "the shell runs what the sysop types", s)
    s.pump(0.5)
    check("I'm back" not in s.term.text(), "the door waits while the shell runs", s)
    shell_line("exit")
    check(s.wait_for("I'm back. Thanks for waiting!"), "the caller is told the sysop is back", s)
    check(wait_pane("I'm back. Thanks for waiting!"), "the watcher is drawn again", s)
    s.expect("to Continue", seconds=5)
    s.send("\r")
    check(s.wait_for("BBS   :"), "the screen before the shell comes back", s)

    # A terminal too small says so on its last row; back at 80 x 25 all is drawn again.
    tm("resize-window", "-t", "sysop", "-x", "70", "-y", "20")
    check(wait_pane("This terminal is 70 x 20; the console needs 80 x 25"),
          "a small terminal says so on its last row", s)
    check(pane_rows()[19].startswith(" This terminal is 70 x 20"), "on the last row", s)
    tm("resize-window", "-t", "sysop", "-x", "80", "-y", "25")
    check(wait_pane("HOME=Help"), "the status line is back at 80 x 25", s)
    check("This terminal is" not in pane(), "the notice is gone", s)

    # Ctrl-]: detached; the caller plays on.
    keys("C-]")
    check(wait_pane("watch-exit=0"), "Ctrl-] detaches and --watch exits 0", s)
    check("Detached from node 1; the caller plays on." in pane(), "detaching is said", s)
    s.send("\r")
    check(s.wait_for("call Yourself?"), "the caller plays on after the detach", s)

    # Another user: refused by the peer credentials, with the folder and socket open to all;
    # his own --nodes does not trust a folder that is not his.
    if os.geteuid() == 0:
        os.chmod(s.dir, 0o755)
        os.chmod(folder, 0o777)
        os.chmod(sock, 0o666)
        kind, why = ask_as(65534, sock)
        check(kind == "R" and "uid 0" in why and "may attach" in why,
              f"uid 65534 is refused with a reason: {kind} {why!r}")
        os.chmod(work, 0o711)
        theirs, why_not = door_for_others(DOOR, work)
        if theirs is None:
            print(f"SKIP: --nodes as uid 65534: no copy of the door it can run ({why_not})")
        else:
            code, listed = nodes(s.dir, user=65534, door=theirs)
            check(code == 1 and "belongs to uid 0, not to uid 65534" in listed
                  and "JOHN DOE" not in listed,
                  f"--nodes as uid 65534 refuses root's folder: {code} {listed!r}")
        check(s.proc.poll() is None, "the door plays on", s)
        os.chmod(folder, 0o700)
        os.chmod(sock, 0o600)
    else:
        print("SKIP: another user's refusal needs root to act as uid 65534")

    # The door ends while watched: the watcher says so and exits 0; the socket is gone.
    keys("clear", "Enter")
    shell_line(f"'{DOOR}' --watch 1; echo watch-exit=$?")
    check(wait_pane("call Yourself?"), "a new watcher gets the screen as it is", s)
    s.hang_up()
    check(s.wait_exit(5) == 0, "the caller's hang-up ends the door with 0", s)
    check(wait_pane("The session on node 1 has ended."), "the watcher says the door ended", s)
    check(wait_pane("watch-exit=0", 8), "and exits 0", s)
    check(not os.path.exists(sock), "the socket is removed at the end")
finally:
    s.close()

# Two doors that both call themselves node 1 (one DORINFO1.DEF for every node) in one nodes
# folder named by TANGLEMAT_NODES: the second takes 1-2, and --watch 1-2 reaches it.
shared = os.path.join(work, "shared-nodes")
env = {"TANGLEMAT_NODES": shared}
first = Session(DOOR, "stdio", env=env, drop_text=door_sys(name="ANN ONE"))
second = None
try:
    check(first.expect("to Continue", seconds=15) is not None, "the first door starts", first)
    second = Session(DOOR, "stdio", env=env, drop_text=door_sys(name="BOB TWO"))
    check(second.expect("to Continue", seconds=15) is not None, "the second door starts", second)
    code, listed = nodes(work, env)
    rows = listed.split("\n")
    check(code == 0 and any(r.startswith("1 ") and "ANN ONE" in r for r in rows)
          and any(r.startswith("1-2 ") and "BOB TWO" in r for r in rows),
          f"--nodes lists both: {listed!r}")
    start_sysop_terminal(work)
    shell_line(f"TANGLEMAT_NODES='{shared}' '{DOOR}' --watch 1-2; echo watch-exit=$?")
    check(wait_pane("BOB TWO"), "--watch 1-2 shows the second door's status line", second)
    keys("C-]")
    check(wait_pane("watch-exit=0"), "detached from 1-2", second)
finally:
    first.close()
    if second is not None:
        second.close()
    tm.kill()
    shutil.rmtree(work, ignore_errors=True)

code, listed = nodes("/", {"TANGLEMAT_NODES": os.path.join(work, "none")})
check(code == 1 and "is not a folder" in listed,
      f"a nodes' folder that is not there: exit 1 and why, got {code} {listed!r}")

finish()
