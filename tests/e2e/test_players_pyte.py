#!/usr/bin/python3
"""The players file commands beside real doors: --players waits for a lock another process
holds on player.dat and lists once it is given back; with a caller in a session (his node's
socket in nodes/ taking connections) --players lists his wrestler, while --delete-player and
--reset refuse unless --force, and the caller plays on through a forced deletion of a wrestler
behind his own and quits.
--reset asks on standard error and reads the answer from standard input.
Usage: test_players_pyte <tanglemat> [<build dir>]"""

import fcntl
import os
import socket
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import check, finish  # noqa: E402
from pyte_caller import Session, create_wrestler, enter_match, play_to_the_end  # noqa: E402

DOOR = os.path.abspath(sys.argv[1])


def command(folder, *args, answer=None):
    done = subprocess.run([DOOR, *args], cwd=folder, capture_output=True, timeout=60,
                          input=(answer or "").encode(),
                          env={k: v for k, v in os.environ.items() if k != "TANGLEMAT_NODES"})
    return done.returncode, done.stdout.decode(), done.stderr.decode()


s = Session(DOOR, "stdio")
node_socket = None
try:
    create_wrestler(s, "Sitting Duck")
    folder = s.dir
    players = os.path.join(folder, "player.dat")

    # A lock another process holds: the command waits, and goes on when it is given back.
    holder = open(players, "r+b")
    fcntl.lockf(holder, fcntl.LOCK_EX)
    threading.Timer(1.0, lambda: fcntl.lockf(holder, fcntl.LOCK_UN)).start()
    at = time.monotonic()
    code, out, err = command(folder, "--players")
    took = time.monotonic() - at
    holder.close()
    check(code == 0, f"--players after the lock was given back: {code} {err!r}")
    check(0.9 < took < 5, f"it waited for the lock: {took:.2f} s")
    check("     3  JOHN DOE" in out and "Sitting Duck" in out and out.endswith("3 wrestlers\n"),
          f"the caller's wrestler listed: {out!r}")

    # The caller's node is in a session: its socket takes connections. (A door that makes its
    # own node socket needs no stand-in.)
    nodes = os.path.join(folder, "nodes")
    os.makedirs(nodes, exist_ok=True)
    if not any(n == "1.sock" or n.startswith("1@") for n in os.listdir(nodes)):
        node_socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        node_socket.bind(os.path.join(nodes, "1.sock"))
        node_socket.listen(4)
    before = open(players, "rb").read()
    for args in (("--delete-player", "DUMMY1"), ("--reset", "--yes")):
        code, out, err = command(folder, *args)
        check(code == 1 and "1 node is in a session" in err and "--force" in err,
              f"{args[0]} refuses while the node plays: {code} {err!r}")
    check(open(players, "rb").read() == before, "player.dat untouched by the refusals")

    # Forced, a deletion behind the caller's record leaves his number as it was.
    with open(players, "r+b") as f:
        extra = bytearray(f.read(180))
        extra[0:30] = b"EXTRA OWNER".ljust(30)
        f.seek(0, os.SEEK_END)
        f.write(extra)
    code, out, err = command(folder, "--delete-player", "EXTRA OWNER", "--force")
    check(code == 0 and "Removed record 4" in out, f"--force deletes: {code} {out!r} {err!r}")
    code, out, err = command(folder, "--players")
    check([line.split()[:2] for line in out.splitlines()[1:4]]
          == [["1", "DUMMY1"], ["2", "DUMMY2"], ["3", "JOHN"]] and out.endswith("3 wrestlers\n"),
          f"the three left: {out!r}")

    # The caller, at the opponent list all this while, plays on, then quits.
    enter_match(s)
    play_to_the_end(s)
    s.send("3")
    check(s.wait_exit(10) == 0, "the session ends with 0")
    if node_socket is not None:
        node_socket.close()
        node_socket = None
        os.remove(os.path.join(nodes, "1.sock"))

    # Nobody plays now: --reset asks, and a no changes nothing.
    code, out, err = command(folder, "--reset", answer="n\n")
    check(code == 1 and "[y/N]" in err and out == "Nothing was changed.\n",
          f"--reset answered no: {code} {out!r} {err!r}")
    open(os.path.join(folder, "scores.fmt"), "w").write("old scores\n")
    code, out, err = command(folder, "--reset", answer="y\n")
    check(code == 0 and "A new season" in out, f"--reset answered yes: {code} {out!r} {err!r}")
    check(not os.path.exists(os.path.join(folder, "scores.fmt")), "scores.fmt removed")
    code, out, err = command(folder, "--players")
    check(out.endswith("2 wrestlers\n") and "DUMMY1" in out, f"the new season's wrestlers: {out!r}")
    check(not os.path.exists(os.path.join(folder, "LINTEL.ERR")), "no error logged")
except AssertionError as e:
    check(False, f"{e}\n{s.screen()}\nstderr: {s.stderr()}")
finally:
    if node_socket is not None:
        node_socket.close()
    s.close()

finish()
