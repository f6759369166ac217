#!/usr/bin/python3
"""The first run as root, as a sysop meets it with the built door and the samples' drop file
(the caller on standard I/O): root in a game folder that belongs to another user is refused
before the caller gets a byte, unless TANGLEMAT_AS_ROOT=yes; a player.dat that root left
behind ends the door user's next session the same way, with the file, its owner and the mend
on standard error and error 70 at location 17 in LINTEL.ERR. Needs root (to give the folder to
uid 65534 and run the door as it); as another user it says SKIP.
Usage: test_game_folder_owner <tanglemat> [<build dir>]"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import check, finish  # noqa: E402

DOOR = os.path.abspath(sys.argv[1])
SAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "samples")
NOBODY = 65534


def as_nobody():
    os.setgid(NOBODY)
    os.setuid(NOBODY)


def run(folder, env=None, user=None):
    """(exit code, stdout, stderr) of a session whose caller hangs up at once (stdin empty)."""
    done = subprocess.run([DOOR, "node1.cfg"], cwd=folder, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=30, preexec_fn=user,
                          env=dict(os.environ, TANGLEMAT_DATA="", **(env or {})))
    return done.returncode, done.stdout, done.stderr.decode(errors="replace")


if os.geteuid() != 0:
    print("SKIP: needs root, to run as root in another user's folder and as that user")
    sys.exit(0)

top = tempfile.mkdtemp(prefix="tanglemat-owner-")
try:
    os.chmod(top, 0o755)
    folder = os.path.join(top, "game")
    os.mkdir(folder)
    shutil.copy(os.path.join(SAMPLES, "DOOR32.SYS"), folder)
    with open(os.path.join(folder, "node1.cfg"), "w") as f:
        f.write("DOOR32.SYS\nSample Board\nSam\nSysop\n")
    os.chown(folder, NOBODY, NOBODY)

    code, out, err = run(folder)
    check(code == 1, f"root in nobody's folder: exit 1, got {code}")
    check(out == b"", f"root in nobody's folder: the caller gets nothing: {out[:80]!r}")
    check(f"the door runs as root, and the game folder {folder} belongs to " in err
          and "TANGLEMAT_AS_ROOT=yes" in err, f"root in nobody's folder says why: {err!r}")
    check(sorted(os.listdir(folder)) == ["DOOR32.SYS", "node1.cfg"],
          f"root wrote nothing in the folder: {os.listdir(folder)}")

    code, out, err = run(folder, env={"TANGLEMAT_AS_ROOT": "yes"})
    check(code == 0, f"root who insists plays (and hangs up): exit 0, got {code}: {err!r}")
    check(out != b"", "root who insists: the caller gets the screens")

    # What a first run as root leaves: root's player.dat (and log) in the door user's folder.
    try:
        reachable = subprocess.run([DOOR, "--version"], preexec_fn=as_nobody,
                                   capture_output=True, timeout=30).returncode == 0
    except PermissionError:
        reachable = False
    if not reachable:
        print("SKIP: uid 65534 cannot run the built door (a build under a closed folder)")
        finish()
    player = os.path.join(folder, "player.dat")
    with open(player, "wb") as f:
        f.write(b"\0" * 540)
    os.chown(player, 0, 0)
    os.chmod(player, 0o644)
    code, out, err = run(folder, user=as_nobody)
    check(code == 1, f"nobody with root's player.dat: exit 1, got {code}")
    check(out == b"", f"nobody with root's player.dat: the caller gets nothing: {out[:80]!r}")
    check(f"{player} belongs to root, and " in err and "mend it with: chown " in err,
          f"the file, its owner and the mend on stderr: {err!r}")
    lintel_path = os.path.join(folder, "LINTEL.ERR")
    lintel = open(lintel_path, "rb").read().decode() if os.path.exists(lintel_path) else ""
    check("ERROR #  70  in Line 17 " in lintel, f"error 70 at location 17 logged: {lintel!r}")
finally:
    shutil.rmtree(top, ignore_errors=True)

finish()
