#!/usr/bin/python3
"""The command line as a sysop first meets it: --help, --version, an unknown option and a
missing configuration file, each run in an empty folder and checked for its exit code, what it
writes to standard output and standard error, and what it leaves in LINTEL.ERR and the session
log.
Usage: test_command_line <tanglemat> [<build dir>]"""

import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import check, finish  # noqa: E402

DOOR = os.path.abspath(sys.argv[1])


def run(*args):
    """(exit code, stdout, stderr, LINTEL.ERR, tanglemat.log) of the door run in a fresh folder."""
    with tempfile.TemporaryDirectory(prefix="tanglemat-cli-") as folder:
        done = subprocess.run([DOOR, *args], cwd=folder, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=30)
        files = []
        for name in ("LINTEL.ERR", "tanglemat.log"):
            path = os.path.join(folder, name)
            files.append(open(path, "rb").read().decode() if os.path.exists(path) else None)
    return (done.returncode, done.stdout.decode(), done.stderr.decode(), *files)


code, out, err, lintel, log = run("--help")
check(code == 0, f"--help exits 0, got {code}")
check(out.startswith("Usage:\n  tanglemat CONFIG"), f"--help's usage on stdout: {out[:80]!r}")
for word in ("--connect=", "--players", "--reset", "--bulletins", "TANGLEMAT_COM<n>",
             "tanglemat.log", "Exit status"):
    check(word in out, f"--help names {word}")
check(err == "", f"--help writes nothing on stderr: {err!r}")
check(lintel is None and log is None, "--help leaves no LINTEL.ERR or session log")

code, out, err, lintel, log = run("--version")
check(code == 0, f"--version exits 0, got {code}")
check(re.fullmatch(r"tanglemat \d+\.\d+\.\d+\n", out) is not None, f"--version: {out!r}")
check(err == "" and lintel is None and log is None, "--version writes nothing else")

for args in (("--bogus",), ("node1.cfg", "--lokal"), ("--connect=nowhere",)):
    code, out, err, lintel, log = run(*args)
    check(code == 2, f"{args}: a usage error exits 2, got {code}")
    check(out == "", f"{args}: nothing on stdout: {out!r}")
    check(err.startswith("tanglemat: ") and "\n\nUsage:\n" in err,
          f"{args}: the fault and the usage on stderr: {err!r}")
    check(lintel is None and log is None, f"{args}: no LINTEL.ERR line, no session line")

code, out, err, lintel, log = run("nowhere.cfg")
check(code == 1, f"a missing configuration file is an error, exit 1, got {code}")
check(out == "", f"nothing on stdout without a terminal: {out!r}")
lines = err.splitlines()
check(len(lines) == 2 and lines[0] == "tanglemat: configuration file NOWHERE.CFG: No such file "
      "or directory", f"the file and the cause in words on stderr: {err!r}")
check(lintel is not None and re.fullmatch(
    r"Lintel: ERROR #  53  in Line 11  ON \d\d-\d\d-\d{4} AT \d\d:\d\d:\d\d\r\n", lintel),
    f"LINTEL.ERR keeps its format: {lintel!r}")
check(len(lines) == 2 and lintel is not None and lines[1] == lintel.rstrip("\r\n"),
      "the Lintel line on stderr too")
check(log is not None and re.fullmatch(
    r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d node=- caller=\"\" minutes=0 won=0 lost=0 end=error\n",
    log), f"the session log's line: {log!r}")

# Errors are not told as success: no session named is a usage error, and --nodes outside a game
# folder, or with TANGLEMAT_NODES naming no folder, is refused with the reason.
code, out, err, lintel, log = run()
check(code == 2 and "a session needs a configuration file" in err and "\n\nUsage:\n" in err,
      f"no argument: usage, exit 2, got {code} {err!r}")
check(lintel is None and log is None, "no argument: nothing logged")
code, out, err, lintel, log = run("--nodes")
check(code == 1 and out == "" and "is not a game folder" in err,
      f"--nodes outside a game folder: exit 1 and why, got {code} {out!r} {err!r}")
os.environ["TANGLEMAT_NODES"] = "/nonexistent/tanglemat-nodes"
code, out, err, lintel, log = run("--nodes")
del os.environ["TANGLEMAT_NODES"]
check(code == 1 and out == "" and "TANGLEMAT_NODES=/nonexistent/tanglemat-nodes is not a folder"
      in err, f"--nodes with a missing TANGLEMAT_NODES: exit 1 and why, got {code} {err!r}")
with tempfile.TemporaryDirectory(prefix="tanglemat-cli-") as folder:
    open(os.path.join(folder, "player.dat"), "wb").close()
    done = subprocess.run([DOOR, "--nodes"], cwd=folder, capture_output=True, timeout=30,
                          env={k: v for k, v in os.environ.items() if k != "TANGLEMAT_NODES"})
    check(done.returncode == 0 and done.stdout == b"No node is in a session.\n",
          f"--nodes in a game folder with nobody playing: {done.returncode} {done.stdout!r}")

code, out, err, lintel, log = run("--bulletins")
check(code == 1 and out == "" and "player.dat: not in" in err and not os.path.exists("bulletins"),
      f"--bulletins outside a game folder: exit 1 and why, got {code} {err!r}")
with tempfile.TemporaryDirectory(prefix="tanglemat-cli-") as folder:
    subprocess.run([DOOR, "--reset", "--yes"], cwd=folder, capture_output=True, timeout=30)
    done = subprocess.run([DOOR, "--bulletins"], cwd=folder, capture_output=True, timeout=30)
    check(done.returncode == 0 and done.stdout == b"The bulletins are written in bulletins/.\n"
          and len(os.listdir(os.path.join(folder, "bulletins"))) == 12,
          f"--bulletins in a game folder: {done.returncode} {done.stdout!r} {done.stderr!r}")

# The bout log's commands: an empty log listed, a bout that is not there refused, --plain only
# with --replay, and a bout number that is none a usage error.
code, out, err, lintel, log = run("--bouts")
check(code == 0 and out == "No bout is in bouts.dat.\n", f"--bouts on no log: {code} {out!r}")
code, out, err, lintel, log = run("--replay", "1", "--plain")
check(code == 1 and "there is no bout 1" in err and out == "",
      f"--replay of a bout not there: {code} {err!r}")
for args in (("--replay", "0"), ("--replay", "x"), ("--bouts", "--plain")):
    code, out, err, lintel, log = run(*args)
    check(code == 2 and "Usage:" in err, f"{args}: a usage error, got {code} {err!r}")

finish()
