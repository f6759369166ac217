#!/usr/bin/python3
"""A line-mode telnet client on a socket the board handed over without negotiating anything:
Debian's telnet, driven in a tmux pane (80 x 25, UTF-8), connects; the test accepts as the board
would and starts the door with the socket in DOOR32.SYS (comm type 2, telnet). The door's offers
put the client in character mode: the ANSI title is drawn (its blocks as UTF-8, since the pane
decodes UTF-8), no cursor-position answer shows as text, a key is taken without Enter, and a
typed name is shown once (the client no longer echoes it itself).
Usage: test_telnet_tmux <tanglemat> [<build dir>]"""

import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pyte_caller import door32_sys  # noqa: E402

DOOR = os.path.abspath(sys.argv[1])
if shutil.which("telnet") is None or shutil.which("tmux") is None:
    print("FAIL: telnet and tmux are needed (scripts/install-deps.sh installs them)")
    sys.exit(1)

work = tempfile.mkdtemp(prefix="tanglemat-telnet-")
src = os.environ.get("TANGLEMAT_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
for name in ("open.ans", "open.asc", "instruct.ans", "instruct.asc"):
    path = os.path.join(src, "data", name)
    if os.path.exists(path):
        shutil.copy(path, work)
conf = os.path.join(work, "tmux.conf")
with open(conf, "w") as f:
    f.write("set -g status off\nset -g remain-on-exit on\nset -g default-terminal screen-256color\n")
tmux_socket = f"tanglemat-telnet-{os.getpid()}"
env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
env.pop("TMUX", None)


def tm(*args):
    return subprocess.run(["tmux", "-u", "-L", tmux_socket, "-f", conf, *args], env=env,
                          capture_output=True, text=True).stdout


failures = []
screen = ""


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL: " + what)
        print(screen)
    return ok


def wait_for(text, seconds=10):
    global screen
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        screen = tm("capture-pane", "-p", "-t", "caller")
        if text in screen:
            return True
        time.sleep(0.05)
    return False


def keys(*k):
    tm("send-keys", "-t", "caller", *k)


listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.bind(("127.0.0.1", 0))
listener.listen(1)
port = listener.getsockname()[1]
door = None
try:
    tm("new-session", "-d", "-s", "caller", "-x", "80", "-y", "25", f"telnet 127.0.0.1 {port}")
    listener.settimeout(10)
    accepted, _ = listener.accept()
    drop = os.path.join(work, "DOOR32.SYS")
    with open(drop, "w", newline="") as f:
        f.write(door32_sys(2, accepted.fileno(), name="TELNET CALLER"))
    cfg = os.path.join(work, "door.cfg")
    with open(cfg, "w", newline="") as f:
        f.write(f"{drop}\r\nNight Owl BBS\r\nSam\r\nSysop\r\n")
    log = open(os.path.join(work, "door.err"), "wb")
    door = subprocess.Popen([DOOR, cfg], cwd=work, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=log, pass_fds=(accepted.fileno(),),
                            start_new_session=True)
    accepted.close()

    seen = ""
    end = time.monotonic() + 15
    while time.monotonic() < end and "to Continue" not in screen:
        wait_for("to Continue", 0.1)
        seen += screen
    check("to Continue" in screen, "the title comes")
    check(re.search(r"\[\d+;\d+R", seen) is None and "^[" not in seen,
          "no cursor-position answer reaches the caller's screen")
    check("█" in screen and "══" in screen, "the title's blocks and lines are drawn (ANSI, UTF-8)")
    check("\ufffd" not in screen and "?" * 5 not in screen, "no replacement characters")
    keys("Enter")
    check(wait_for("SysOp"), "the board's box after one Enter")
    keys("Enter")
    check(wait_for("call Yourself?"), "the name prompt")
    keys("Zed")
    check(wait_for("Zed"), "the name is echoed as typed, before Enter")
    check("ZZ" not in screen, "the client does not echo by itself")
    keys("Enter")
    for prompt, answer in (("alignment you wish to have", "1"), ("say to the crowd", "Boo"),
                           ("say to your opponent", "Down you go")):
        check(wait_for(prompt), f"prompt {prompt!r}")
        keys(answer, "Enter")
    check(wait_for("illegal object"), "the illegal-object prompt")
    keys("2")  # a one-key answer, no Enter
    check(wait_for("Enter 1st Move", 5), "a key is taken without Enter (character at a time)")
finally:
    if door is not None and door.poll() is None:
        door.kill()
        door.wait()
    tm("kill-server")
    listener.close()
    shutil.rmtree(work, ignore_errors=True)

if failures:
    print(f"{len(failures)} failure(s)")
    sys.exit(1)
print("all passed")
