#!/usr/bin/python3
"""A line-mode telnet client on a socket the board handed over without negotiating anything:
Debian's telnet, driven in a tmux pane (80 x 25, UTF-8), connects; the test accepts as the board
would and starts the door with the socket in DOOR32.SYS (comm type 2, telnet). The door's offers
put the client in character mode: the ANSI title is drawn (its blocks as UTF-8, since the pane
decodes UTF-8), no cursor-position answer shows as text, a key is taken without Enter, and a
typed name is shown once (the client no longer echoes it itself).
Usage: test_telnet_tmux <tanglemat> [<build dir>]"""

import functools
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Tmux, check, finish, show_on_failure  # noqa: E402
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
tm = Tmux("telnet", remain_on_exit=True, folder=work)
screen = ""  # the caller's pane as last seen
show_on_failure(lambda: screen)


def wait_for(text, seconds=10):
    global screen
    found = tm.wait_pane("caller", text, seconds)
    screen = tm.pane("caller")
    return found


keys = functools.partial(tm.keys, "caller")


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
    tm.kill()
    listener.close()
    shutil.rmtree(work, ignore_errors=True)

finish()
