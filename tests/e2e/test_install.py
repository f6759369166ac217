#!/usr/bin/python3
"""cmake --install into a temporary DESTDIR, under a prefix that exists nowhere else: the tree
holds what a sysop needs (the binary, the display files, the man page, the documents and the
samples), the man page renders without a warning, and the installed door, started in a game
folder of its own with no display files in it, shows the installed ones to a caller.
Usage: test_install <tanglemat> <build dir>"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import check, finish  # noqa: E402
from pyte_caller import Session, step  # noqa: E402

BUILD = os.path.abspath(sys.argv[2])
PREFIX = "/opt/tanglemat-install-test"


dest = tempfile.mkdtemp(prefix="tanglemat-destdir-")
try:
    subprocess.run(["cmake", "--install", BUILD, "--prefix", PREFIX], check=True,
                   env=dict(os.environ, DESTDIR=dest), stdout=subprocess.DEVNULL)
    root = dest + PREFIX
    expected = ["bin/tanglemat", "share/man/man6/tanglemat.6.gz",
                "share/doc/tanglemat/README.md", "share/doc/tanglemat/copyright",
                "share/doc/tanglemat/changelog.gz", "share/doc/tanglemat/samples/node1.cfg",
                "share/doc/tanglemat/samples/DOOR32.SYS", "share/doc/tanglemat/samples/DOOR.SYS",
                "share/doc/tanglemat/docs/boards/README.md",
                "share/doc/tanglemat/docs/boards/enigma.md",
                "share/doc/tanglemat/docs/circuit.md"]
    expected += [f"share/tanglemat/{name}"
                 for name in ("open.ans", "open.asc", "instruct.ans", "instruct.asc")]
    for path in expected:
        check(os.path.isfile(os.path.join(root, path)), f"installed: {path}")
    check(os.access(os.path.join(root, "bin/tanglemat"), os.X_OK), "the door is executable")

    man = subprocess.run(["man", "--warnings", "-l", os.path.join(root, expected[1])],
                         capture_output=True, env=dict(os.environ, MANWIDTH="80",
                                                       LC_ALL="C.UTF-8"))
    check(man.returncode == 0 and man.stderr == b"",
          f"the man page renders without warnings: {man.stderr[:300]!r}")
    check(b"connect" in man.stdout, "the man page has its text")

    # The installed door, in a game folder that has no display files: the installed ones show.
    door = os.path.join(root, "bin/tanglemat")
    s = Session(door, "stdio", display_files=False, env={"TANGLEMAT_DATA": ""})
    try:
        check(not os.path.exists(os.path.join(s.dir, "open.ans")), "no title in the game folder")
        if check(s.expect(") to Continue", seconds=15) is not None, "the title's prompt"):
            check("Q U I L L M O O R ' S" in s.screen(), "the installed open.ans shown:\n"
                  + s.screen())
        s.send("\r")
        step(s, ") to Continue", "\r")
        step(s, "call Yourself?", "Installer\r")
        step(s, "alignment you wish to have", "2\r")
        step(s, "say to the crowd", "Hello\r")
        step(s, "say to your opponent", "Hi\r")
        step(s, "illegal object", "1")
        for n in range(10):
            s.expect("Move")
            s.send(f"{n % 6 + 1}\r")
        step(s, "Object :", "40\r")
        step(s, "ring and rest :", "20\r")
        step(s, "MAIN MENU", "1")
        check(s.wait_for("HOW TO WRESTLE"), "the installed instruct.ans shown:\n" + s.screen())
        s.close_line()
        check(s.wait_exit(5) == 0, "a hang-up ends it with 0")
        check(b"File not found" not in s.raw, "no display file missing")
    except AssertionError as e:
        check(False, f"the session: {e}\n{s.screen()}\nstderr: {s.stderr()}")
    finally:
        s.close()
finally:
    shutil.rmtree(dest, ignore_errors=True)

finish()
