#!/usr/bin/python3
"""Every board recipe of docs/boards/ run the way its page says. The test reads the ```recipe
blocks (their keys are described in docs/boards/README.md), plays the board: it writes the node
configuration file and the drop file as that board writes it (name, folder, the lines that
matter, line ends), writes the page's script where there is one, starts the page's command with
the board's placeholders expanded in the board's working folder, and hands the caller's line
over as that board does: a pseudo-terminal on standard I/O, a socket inherited on the
descriptor the drop file names, or a port on the loopback the door connects back to. Where the
page's command is socat, socat is the board and the test connects to it. The caller builds a
wrestler, wrestles one match and hangs up at the main menu; the door must end at once, with
the session logged in the game folder, player.dat there (the wrestler under the owner's name the
recipe gives), and the drop file written back as its format is. While the caller plays,
`tanglemat --nodes` must show the minutes left the recipe gives (a board that writes the time in
another unit); a recipe marked telnet must get the door's telnet negotiation. A board that
deletes the drop file when the door has ended has it deleted, and the sysop's commands still say
nothing wrong. An entry that names the drop file (--drop-file) is also played on two nodes at
once in one game folder, and a third caller on a node that plays is told it is busy. The board's own socket, where it relays the caller itself, must carry nothing from
the door. A connect-back to a port nobody listens on is a hang-up.
Usage: test_board_recipes <tanglemat> [<build dir>]"""

import glob
import os
import re
import shlex
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import check, finish, run_side_by_side, say  # noqa: E402
from pyte_caller import (TELNET_HELLO, Caller, create_wrestler, enter_match,  # noqa: E402
                         play_to_the_end)

DOOR = os.path.abspath(sys.argv[1])
SOURCE = os.environ.get("TANGLEMAT_SOURCE_DIR") or os.path.abspath(
    os.path.join(os.path.dirname(__file__), "..", ".."))
CALLER = "Recipe Caller"


# --- the pages ---------------------------------------------------------------------------------

def read_recipes():
    """(page text, recipe) for every recipe block; a recipe maps keys to a value, or to a list
    of values for the keys that repeat."""
    found = []
    for page in sorted(glob.glob(os.path.join(SOURCE, "docs", "boards", "*.md"))):
        text = open(page, encoding="utf-8").read()
        for block in re.findall(r"```recipe\n(.*?)```", text, re.S):
            recipe = {"page": os.path.basename(page)}
            for line in block.splitlines():
                key, _, value = line.partition(": ")
                if key in ("drop-line", "expand", "env", "game-setting"):
                    recipe.setdefault(key, []).append(value)
                else:
                    recipe[key] = value
            found.append((text, recipe))
    return found


def page_script(text, name):
    """The page's sh block (at any indent, as in a list) that starts with #!/bin/sh and the
    comment naming it."""
    for indent, block in re.findall(r"^( *)```sh\n(.*?)^\1```", text, re.S | re.M):
        lines = [line[len(indent):] for line in block.splitlines()]
        if len(lines) > 1 and lines[0] == "#!/bin/sh" and lines[1].startswith(f"# {name}"):
            return "\n".join(lines) + "\n"
    raise AssertionError(f"no script {name} on the page")


# --- the board's files -------------------------------------------------------------------------

def drop_lines(recipe, fill):
    fmt = recipe["drop-format"]
    if fmt == "DOOR32.SYS":
        lines = ["2", "-1", "38400", "My Board", "7", CALLER, "RC", "100", "60", "1", "1"]
    elif fmt == "DOOR.SYS":
        lines = ["COM1:", "38400", "8", "1", "38400", "Y", "N", "N", "N", CALLER, "SPRINGFIELD",
                 "555-1212", "555-1213", "SECRET", "100", "5", "12/20/26", "3600", "60", "GR",
                 "24", "N", "1", "1", "12/31/99", "7", "Z", "0", "0", "0", "9999", "01/01/70",
                 "/bbs/", "/bbs/gen/", "SYSOP", "RC", "00:00", "Y", "Y", "Y", "7", "0",
                 "12/20/26", "09:00", "08:00", "999", "0", "0", "0", "None", "3", "0"]
    else:
        raise AssertionError(f"no sample of {fmt}")
    for entry in recipe.get("drop-line", []):
        n, _, value = entry.partition("=")
        lines[int(n) - 1] = fill(value)
    end = "\n" if recipe.get("line-ending") == "LF" else "\r\n"
    return end.join(lines) + end


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def connect(port, seconds=10):
    end = time.monotonic() + seconds
    while True:
        try:
            return socket.create_connection(("127.0.0.1", port), timeout=2)
        except OSError:
            if time.monotonic() > end:
                raise
            time.sleep(0.05)


# --- one recipe --------------------------------------------------------------------------------

class Board:
    """A recipe set up: folders, files, the command, and the line the caller will be on."""

    def __init__(self, text, recipe, node, fd_number, beside=None, caller=CALLER):
        """beside: another node of the same board, whose folders this one shares."""
        self.recipe = recipe
        self.shared = beside is not None
        self.top = beside.top if beside else tempfile.mkdtemp(prefix="tanglemat-recipe-")
        self.bbs = os.path.join(self.top, "bbs")
        self.door = os.path.join(self.top, "game")
        self.bin = os.path.join(self.top, "bin")
        if not beside:
            for d in (self.bbs, self.door, self.bin):
                os.makedirs(d)
            # The installed door, as the page's word "tanglemat" finds it.
            os.symlink(DOOR, os.path.join(self.bin, "tanglemat"))
        self.caller = caller
        self.node = node
        self.port = free_port()
        self.fd_number = fd_number
        self.text = text
        self.stand_ins = {"<bbs>": self.bbs, "<door>": self.door, "<node>": str(node),
                          "<port>": str(self.port), "<socket>": str(fd_number)}

        if "node-config-line-1" in recipe:  # none: one entry for every node (--drop-file)
            cfg = os.path.join(self.door, f"node{node}.cfg")
            with open(cfg, "w") as f:
                f.write(self.fill(recipe["node-config-line-1"]) + "\nMy Board\nSysop\nName\n")
        if "game-setting" in recipe:
            with open(os.path.join(self.door, "tanglemat.conf"), "w") as f:
                f.write("".join(self.fill(line) + "\n" for line in recipe["game-setting"]))
        drop_dir = self.fill(recipe["drop-dir"])
        os.makedirs(drop_dir, exist_ok=True)
        self.drop = os.path.join(drop_dir, recipe["drop-file"])
        self.drop_text = drop_lines(recipe, self.fill).replace(CALLER, caller).encode()
        with open(self.drop, "wb") as f:
            f.write(self.drop_text)

        if "script" in recipe:
            script = page_script(text, recipe["script"])
            for key, stand_in in (("example-door", "<door>"), ("example-bbs", "<bbs>")):
                if key in recipe:
                    script = script.replace(recipe[key], self.fill(stand_in))
            path = os.path.join(self.door, recipe["script"])
            with open(path, "w") as f:
                f.write(script)
            os.chmod(path, 0o755)

        command = self.fill(recipe["command"])
        for entry in recipe.get("expand", []):
            placeholder, _, stand_in = entry.partition(" -> ")
            command = command.replace(placeholder, self.fill(stand_in))
        self.args = shlex.split(command) + shlex.split(self.fill(recipe.get("board-appends", "")))
        self.cwd = self.fill(recipe["working-dir"])
        self.env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ.get("PATH", ""),
                        TANGLEMAT_DATA=os.path.join(SOURCE, "data"), TERM="xterm")
        for name in ("TANGLEMAT_CONSOLE", "TANGLEMAT_COM1", "TANGLEMAT_CHARSET"):
            self.env.pop(name, None)
        for entry in recipe.get("env", []):
            name, _, value = entry.partition("=")
            self.env[name] = self.fill(value)
        self.proc = None
        self.closers = []
        self.board_socket = None  # the board's end of a socket it relays itself

    def fill(self, text):
        for stand_in, value in self.stand_ins.items():
            text = text.replace(stand_in, value)
        return text

    def log(self):
        path = os.path.join(self.door, "tanglemat.log")
        return open(path).read() if os.path.exists(path) else ""

    def start(self):
        """Starts the board's command; returns the caller on his line."""
        r = self.recipe
        telnet = r.get("telnet") == "yes"
        stdin = stdout = subprocess.DEVNULL
        pass_fds = ()
        pty_slave = None
        if r.get("pty") == "yes" and self.args[0] != "socat":
            master, pty_slave = os.openpty()
            stdin = stdout = pty_slave
            self.closers.append(lambda: os.close(master))
            self.pty_master = master
        handed = None
        if "<socket>" in " ".join(r.get("drop-line", []) + [r.get("board-appends", "")]):
            # The caller's socket as the board holds it, on the descriptor the drop file names.
            listener = socket.socket()
            listener.bind(("127.0.0.1", 0))
            listener.listen(1)
            client = socket.create_connection(listener.getsockname())
            accepted, _ = listener.accept()
            listener.close()
            os.dup2(accepted.fileno(), self.fd_number)
            accepted.close()
            pass_fds = (self.fd_number,)
            handed = client
        listener = None
        if r["line"] == "connect-back":
            listener = socket.socket()
            listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            listener.bind(("127.0.0.1", self.port))
            listener.listen(1)
        self.err = open(os.path.join(self.top, f"stderr{self.node}"), "wb")
        self.proc = subprocess.Popen(self.args, cwd=self.cwd, env=self.env, stdin=stdin,
                                     stdout=stdout, stderr=self.err, pass_fds=pass_fds,
                                     start_new_session=True)
        if pass_fds:
            os.close(self.fd_number)  # the door's copy is the board's now
        if pty_slave is not None:
            os.close(pty_slave)

        if self.args[0] == "socat":
            # socat is the board: the caller connects to the port it listens on.
            sock = connect(self.port)
            caller = Caller(telnet=telnet, fd=sock.fileno(), sock=sock)
        elif r["line"] == "connect-back":
            listener.settimeout(10)
            try:
                sock, _ = listener.accept()
            finally:
                listener.close()
            caller = Caller(telnet=telnet, fd=sock.fileno(), sock=sock)
        elif r["line"] == "door32-socket":
            caller = Caller(telnet=telnet, fd=handed.fileno(), sock=handed)
            handed = None
        else:  # stdio on the pty
            caller = Caller(telnet=telnet, fd=self.pty_master)
            self.closers.pop()
        if handed is not None:
            # The board relays the caller itself; its socket must stay the board's.
            self.board_socket = handed
            handed.setblocking(False)
        if telnet:
            os.write(caller.fd, TELNET_HELLO)
        return caller

    def board_socket_untouched(self):
        if self.board_socket is None:
            return True
        try:
            return self.board_socket.recv(4096) == b""
        except BlockingIOError:
            return True

    def wait_for_log(self, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if self.log().endswith("\n"):
                return True
            time.sleep(0.02)
        return False

    def close(self):
        if self.proc is not None and self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()
        for close in self.closers:
            close()
        if self.board_socket is not None:
            self.board_socket.close()
        if self.proc is not None:
            self.err.close()
        if not self.shared:
            shutil.rmtree(self.top, ignore_errors=True)


def minutes_left(board):
    """The Left column of this node's line in `tanglemat --nodes`, or None."""
    env = {k: v for k, v in board.env.items() if k != "TANGLEMAT_NODES"}
    done = subprocess.run([DOOR, "--nodes"], cwd=board.door, env=env, capture_output=True,
                          timeout=10)
    for row in done.stdout.decode("utf-8", "replace").splitlines()[1:]:
        words = row.split()
        if words and words[0] == str(board.node):
            numbers = [w for w in words[1:] if w.isdigit()]
            return int(numbers[0]) if numbers else None
    return None


def play(board):
    r = board.recipe
    caller = board.start()
    create_wrestler(caller, "Recipe Wrestler")
    if "minutes-left" in r:
        want = int(r["minutes-left"])
        left = minutes_left(board)
        check(left in (want, want - 1), f"--nodes shows {want} minutes left, got {left}")
    negotiated = bytes([255, 253]) in caller.raw or bytes([255, 251]) in caller.raw
    if r.get("telnet") == "yes":
        check(negotiated, "the door negotiates telnet on the caller's line")
    elif r["line"] == "door32-socket":
        check(not negotiated, "no telnet talk on a socket that carries none")
    enter_match(caller)
    play_to_the_end(caller)
    check(board.board_socket_untouched(), "the door sent nothing on the board's own socket")
    at = time.monotonic()
    caller.close_line()
    if board.args[0] == "socat":
        # socat passes the hang-up on and goes on listening for the next caller.
        check(board.wait_for_log(5), "the session ended within 5 s of the hang-up")
    else:
        try:
            code = board.proc.wait(5)
        except subprocess.TimeoutExpired:
            code = None
        check(code == 0, f"the door ended with 0 after the hang-up, got {code}")
    say(f"  ended {1000 * (time.monotonic() - at):.0f} ms after the hang-up")

    log = board.log()
    check(re.fullmatch(rf"\S+ \S+ node={board.node} caller=\"{CALLER}\" minutes=\d+ "
                       r"won=(1 lost=0|0 lost=1) end=hang-up\n", log) is not None,
          f"one session line, node {board.node}, one match: {log!r}")
    players = os.path.join(board.door, "player.dat")
    stored = open(players, "rb").read() if os.path.exists(players) else b""
    check(b"Recipe Wrestler" in stored, "the wrestler stored in the game folder")
    owner = r.get("owner", CALLER)
    check(owner.encode() in stored and (owner == CALLER or CALLER.encode() not in stored),
          f"the wrestler owned by {owner!r}")
    if board.cwd != board.door:
        check(not os.path.exists(os.path.join(board.cwd, "player.dat")),
              "nothing stored in the board's working folder")
    after = open(board.drop, "rb").read()
    if r["drop-format"] == "DOOR32.SYS":
        check(after == board.drop_text, "DOOR32.SYS left as the board wrote it")
    else:
        check(after != board.drop_text and after.endswith(b"\r\n"), f"{r['drop-format']} written back")
    err = open(os.path.join(board.top, f"stderr{board.node}"), "rb").read().decode("latin-1")
    check("tanglemat:" not in err and "Lintel" not in err, f"no fault on stderr: {err!r}")
    if r.get("deletes-drop-file") == "yes":
        # As the board does once the door has gone: nothing of the game needs the file then.
        os.remove(board.drop)
        for args in (["--nodes"], ["--players"]):
            done = subprocess.run([DOOR, *args], cwd=board.door, env=board.env,
                                  capture_output=True, timeout=10)
            check(done.returncode == 0 and done.stderr == b"",
                  f"{args[0]} with the drop file gone: {done.returncode} {done.stderr!r}")
        check(not os.path.exists(os.path.join(board.door, "LINTEL.ERR")),
              "nothing in LINTEL.ERR once the drop file is gone")


def two_nodes(board):
    """One entry for every node: two nodes of one board play at once in one game folder."""
    second = Board(board.text, board.recipe, board.node + 1, board.fd_number + 50, beside=board,
                   caller="Second Caller")
    try:
        first_caller = board.start()
        create_wrestler(first_caller, "Recipe Wrestler")
        second_caller = second.start()
        create_wrestler(second_caller, "Second Wrestler")
        for b in (board, second):
            check(minutes_left(b) is not None, f"--nodes lists node {b.node}")
        # A third caller on the first node while it plays: told so in one line, and sent back.
        third = Board(board.text, board.recipe, board.node, board.fd_number + 60, beside=board,
                      caller="Third Caller")
        try:
            third_caller = third.start()
            busy = f"Node {board.node} is busy with another caller; please call again later."
            check(third_caller.wait_for(busy, seconds=10),
                  f"the third caller is told the node is busy: {third_caller.screen()!r}")
            try:
                code = third.proc.wait(5)
            except subprocess.TimeoutExpired:
                code = None
            check(code == 0, f"the busy node's door ended with 0, got {code}")
        finally:
            third.close()
        for b, c in ((board, first_caller), (second, second_caller)):
            c.close_line()
            try:
                code = b.proc.wait(5)
            except subprocess.TimeoutExpired:
                code = None
            check(code == 0, f"node {b.node} ended with 0 after the hang-up, got {code}")
        lines = board.log().splitlines()
        check(len(lines) == 3 and any(f"node={board.node} caller=\"{CALLER}\"" in x for x in lines)
              and any(f"node={second.node} caller=\"Second Caller\"" in x for x in lines)
              and any(f"node={board.node} caller=\"Third Caller\"" in x and x.endswith(" end=busy")
                      for x in lines),
              f"one session line per caller, the third's end=busy: {lines!r}")
        stored = open(os.path.join(board.door, "player.dat"), "rb").read()
        check(b"Recipe Wrestler" in stored and b"Second Wrestler" in stored,
              "both wrestlers in the one player.dat")
    finally:
        second.close()


def refused(board):
    """The recipe's connect-back with no board listening: a hang-up at once."""
    board.err = open(os.path.join(board.top, "stderr"), "wb")
    at = time.monotonic()
    board.proc = subprocess.Popen(board.args, cwd=board.cwd, env=board.env,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=board.err, start_new_session=True)
    try:
        code = board.proc.wait(5)
    except subprocess.TimeoutExpired:
        code = None
    took = time.monotonic() - at
    check(code == 0, f"a refused connection ends the door with 0, got {code}")
    check(took < 1.0, f"at once, took {took:.2f} s")
    check(board.log().endswith(" end=hang-up\n"), f"logged as a hang-up: {board.log()!r}")
    err = open(os.path.join(board.top, "stderr"), "rb").read().decode("latin-1")
    check(f"tanglemat: the caller's line tcp:127.0.0.1:{board.port}: Connection refused" in err,
          f"the cause on stderr: {err!r}")


def on_board(fn, text, recipe, node, fd_number):
    """fn on a board set up from a recipe, taken down after it."""
    board = Board(text, recipe, node, fd_number)
    try:
        fn(board)
    finally:
        board.close()


recipes = read_recipes()
names = [r["recipe"] for _, r in recipes]
check_names = {"synchronet", "mystic", "enigma-socket", "enigma-stdio", "wwiv", "wwiv-stdio",
               "talisman", "magicka", "magicka-stdio", "any-board-pty", "any-board-socket"}
for name in sorted(check_names - set(names)):
    check(False, f"no recipe {name}")
if not shutil.which("socat"):
    check(False, "socat is not installed (scripts/install-deps.sh test)")

jobs = []
for i, (text, recipe) in enumerate(recipes):
    jobs.append((recipe["recipe"], play, text, recipe, 2 + i % 3, 300 + i))
    if "node-config-line-1" not in recipe:
        # One entry for every node, without node files: two nodes at once in one game folder.
        jobs.append((recipe["recipe"] + ", nodes 7 and 8", two_nodes, text, recipe, 7, 500 + i))
    if recipe["line"] == "connect-back":
        jobs.append((recipe["recipe"] + ", nobody listening", refused, text, recipe, 1, 400 + i))

run_side_by_side([(job[0], on_board, *job[1:]) for job in jobs])

print(f"{len(jobs)} runs of {len(recipes)} recipes")
finish()
