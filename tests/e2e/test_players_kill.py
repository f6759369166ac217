#!/usr/bin/python3
"""The sysop's changes to player.dat killed with SIGKILL: --delete-player on 5,000 wrestlers
at 50 moments and --reset at 30, spread over one run's length. After every kill player.dat is
the old file or the new one byte for byte (no wrestler twice, none torn or lost), and at most
the killed writer's temporary is left beside it; the command run again afterwards completes and
removes it.
Usage: test_players_kill <tanglemat> [<build dir>]"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import check, finish  # noqa: E402

DOOR = os.path.abspath(sys.argv[1])
RECORD = 180


def run(folder, *args):
    env = {k: v for k, v in os.environ.items() if k != "TANGLEMAT_NODES"}
    return subprocess.Popen([DOOR, *args], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def timed_run(folder, args):
    at = time.monotonic()
    code = run(folder, *args).wait(timeout=60)
    return code, time.monotonic() - at


folder = tempfile.mkdtemp(prefix="players-kill-")
players = os.path.join(folder, "player.dat")
try:
    check(run(folder, "--reset", "--yes").wait(timeout=60) == 0, "the first season is seeded")
    with open(players, "rb") as f:
        seeded = f.read()
    check(len(seeded) == 2 * RECORD, "two house wrestlers")
    # 5,000 wrestlers made from the first house wrestler, the owner (bytes 0-29) changed.
    template = seeded[:RECORD]
    records = [("Caller %d" % n).encode().ljust(30) + template[30:] for n in range(1, 5001)]
    old = b"".join(records)
    removed = b"".join(records[:9] + records[10:])

    cases = [("--delete-player", ["--delete-player", "Caller 10", "--force"], removed, 50),
             ("--reset", ["--reset", "--yes", "--force"], seeded, 30)]
    for name, args, new, points in cases:
        with open(players, "wb") as f:
            f.write(old)
        code, whole = timed_run(folder, args)
        check(code == 0, name + " completes")
        with open(players, "rb") as f:
            check(f.read() == new, name + " writes the new file")
        seen = {"old": 0, "new": 0}
        named = 0
        for point in range(points):
            with open(players, "wb") as f:
                f.write(old)
            door = run(folder, *args)
            # From the start of the process to a little past one whole run's length.
            time.sleep(whole * 1.2 * point / points)
            door.send_signal(signal.SIGKILL)
            door.wait(timeout=60)
            with open(players, "rb") as f:
                now = f.read()
            if now == old:
                seen["old"] += 1
            elif now == new:
                seen["new"] += 1
            else:
                check(False, "%s killed at %d/%d: %d bytes, neither file" %
                      (name, point, points, len(now)))
            # A kill between the temporary's naming and its rename leaves it, named for the
            # killed writer; the next write of this host removes it.
            left = [e for e in os.listdir(folder) if ".tmp" in e]
            check(all(e.endswith(".%d" % door.pid) for e in left) and len(left) <= 1,
                  "%s killed at %d/%d leaves %s" % (name, point, points, left))
            named += len(left)
        print("%s: one run %.1f ms; %d kills left the old file, %d the new one, %d a temporary"
              % (name, whole * 1000, seen["old"], seen["new"], named))
        with open(players, "wb") as f:
            f.write(old)
        check(run(folder, *args).wait(timeout=60) == 0, name + " runs after the kills")
        with open(players, "rb") as f:
            check(f.read() == new, name + " then writes the new file")
        left = [e for e in os.listdir(folder) if ".tmp" in e]
        check(not left, name + " run again removes the killed one's temporaries: %s" % left)
finally:
    shutil.rmtree(folder, ignore_errors=True)

finish()
