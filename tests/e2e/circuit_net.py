"""Three boards of a circuit on one machine, each with Debian's binkd on its own loopback port:
the game folders (player.dat seeded by the door, circuit.cfg), the mailers' configurations and
spools, and what a test does on a board: drop a file into a link's outbound as the door does,
pack, poll a peer once (binkd -p -P), toss, and read the circuit standings.

Every binkd listens on 127.0.0.1 only (`listen 127.0.0.1:PORT`), never on `iport`, which with
`bindaddr` still listens on every interface. Each board's folder:
  game/               the game folder (player.dat, circuit.cfg, circuit/, bulletins/)
  binkd/binkd.cfg     its mailer, with one node line per link and the toss as its exec hook
  binkd/in/           the secure inbound (password sessions), the only one the toss reads
  binkd/insecure/     the inbound of sessions without a password
  binkd/outb/         the BSO outbound of the domain's zone (.flo, .bsy, .csy, the poll .dlo)
  binkd/boxes/<peer>/ the filebox of each filebox link"""

import os
import re
import shutil
import socket
import subprocess
import time

from harness import wait_until

BINKD = shutil.which("binkd") or ("/usr/sbin/binkd" if os.path.exists("/usr/sbin/binkd")
                                  else None)
DOMAIN = "quillnet"
ZONE = 21
CIRCUIT = "quill-league"


def free_port():
    """A port nothing on 127.0.0.1 uses now."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def listening(port):
    """Whether a socket listens on 127.0.0.1:port (read from /proc, so nothing connects)."""
    want = "0100007F:%04X" % port
    try:
        with open("/proc/net/tcp") as f:
            return any(line.split()[1] == want and line.split()[3] == "0A"
                       for line in f.readlines()[1:])
    except OSError:
        return False


def flo_stem(address):
    """The BSO name of a node of the domain's zone: net and node as 4 hex digits each."""
    net, node = address.split(":")[1].split("/")
    return "%04x%04x" % (int(net), int(node))


def box_name(address):
    return address.replace(":", ".").replace("/", ".")


def password(a, b):
    """One session password per pair of boards, the same on both sides."""
    return "pw" + "".join(sorted([flo_stem(a.address), flo_stem(b.address)]))


class Board:
    def __init__(self, root, letter, node, door):
        self.letter = letter
        self.name = f"Board {letter}"
        self.address = f"{ZONE}:1/{node}"
        self.door = door
        self.top = os.path.join(root, letter.lower())
        self.game = os.path.join(self.top, "game")
        self.spool = os.path.join(self.top, "binkd")
        self.inbound = os.path.join(self.spool, "in")
        self.insecure = os.path.join(self.spool, "insecure")
        self.outbound = os.path.join(self.spool, "outb")
        self.config = os.path.join(self.spool, "binkd.cfg")
        self.log = os.path.join(self.spool, "binkd.log")
        self.port = free_port()
        self.links = []  # (peer Board, "filebox" or "bso")
        self.relay = False
        self.hook = None  # the exec line's command, or None for no hook
        self.server = None
        for folder in (self.game, self.inbound, self.insecure, self.outbound):
            os.makedirs(folder, exist_ok=True)

    def box(self, peer):
        return os.path.join(self.spool, "boxes", box_name(peer.address))

    def bso_out(self, peer):
        """Where a dropped file waits for its .flo attach (the game keeps its own in circuit/)."""
        return os.path.join(self.spool, "attached", box_name(peer.address))

    def kind(self, peer):
        return next(kind for p, kind in self.links if p is peer)

    def link(self, peer, kind):
        self.links.append((peer, kind))
        if kind == "filebox":
            os.makedirs(self.box(peer), exist_ok=True)

    def binkd_text(self, route=None, rate=None):
        """The mailer's configuration. route: {peer address: port} sends that link's calls
        elsewhere (a relay a test cuts); rate: that link's send limit (bytes/s)."""
        lines = [f"log {self.log}", "loglevel 4",
                 f"domain {DOMAIN} {self.outbound} {ZONE}",
                 f"address {self.address}@{DOMAIN}",
                 f'sysname "{self.name}"', f'sysop "Sysop {self.letter}"',
                 'location "loopback"', "nodeinfo 115200,TCP,BINKP",
                 f"listen 127.0.0.1:{self.port}",
                 f"inbound {self.inbound}", f"inbound-nonsecure {self.insecure}",
                 f"pid-file {os.path.join(self.spool, 'binkd.pid')}",
                 "kill-old-bsy 12h"]
        for peer, kind in self.links:
            port = (route or {}).get(peer.address, peer.port)
            bw = f" -bw {rate}" if rate and peer.address in (route or {}) else ""
            box = f" i {self.box(peer)}" if kind == "filebox" else ""
            lines.append(f"node {peer.address}@{DOMAIN}{bw} 127.0.0.1:{port} "
                         f"{password(self, peer)}{box}")
        if self.hook:
            lines.append(f'exec "{self.hook}" *.tgc *.tgc.*')
        return "\n".join(lines) + "\n"

    def circuit_text(self, coordinator):
        lines = [f"circuit = {CIRCUIT}", f"address = {self.address}",
                 f"coordinator = {coordinator.address}", f"inbound = {self.inbound}",
                 "relay = " + ("on" if self.relay else "off")]
        for peer, kind in self.links:
            folder = self.box(peer) if kind == "filebox" else self.outbound
            lines.append(f"link = {peer.address} {kind} {folder}")
        return "\n".join(lines) + "\n"

    def write_configs(self, coordinator):
        with open(self.config, "w") as f:
            f.write(self.binkd_text())
        with open(os.path.join(self.game, "circuit.cfg"), "w") as f:
            f.write(self.circuit_text(coordinator))

    # The mailer.
    def start(self):
        """binkd's server, in the foreground of its own process, until stop()."""
        self.server = subprocess.Popen([BINKD, "-s", "-q", self.config], cwd=self.spool,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
        if not wait_until(lambda: listening(self.port) or self.server.poll() is not None):
            raise RuntimeError(f"{self.name}: binkd does not listen on {self.port}")
        if self.server.poll() is not None:
            raise RuntimeError(f"{self.name}: binkd ended at once: {self.log_tail()}")

    def stop(self):
        if self.server is not None and self.server.poll() is None:
            self.server.terminate()
            self.server.wait(timeout=30)
        self.server = None

    def sessions(self):
        """The server's session processes now (it forks one per call; each runs the exec hooks
        after its session, before it ends)."""
        if self.server is None:
            return []
        try:
            with open(f"/proc/{self.server.pid}/task/{self.server.pid}/children") as f:
                return f.read().split()
        except OSError:
            return []

    def poll(self, peer, config=None):
        """One call to peer, both ways, back when both ends are done with it, their exec hooks
        too (binkd -p: the poll, then quit once the queue is empty; the caller runs its hooks
        before it quits, the peer's session process after the call): the seconds it took."""
        at = time.monotonic()
        subprocess.run([BINKD, "-p", "-q", "-P", f"{peer.address}@{DOMAIN}",
                        config or self.config], cwd=self.spool, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        wait_until(lambda: not peer.sessions(), seconds=60, interval=0.005)
        return time.monotonic() - at

    def poll_all(self):
        for peer, _ in self.links:
            self.poll(peer)

    def log_tail(self, lines=30):
        try:
            with open(self.log, errors="replace") as f:
                return "".join(f.readlines()[-lines:])
        except OSError:
            return "(no log)"

    # Files, as the door puts them where the mailer sends them.
    def drop(self, peer, name, data):
        """A file for peer into the link's outbound, as the pack does: in a filebox under a dot
        name renamed when whole; for BSO the file beside, attached with "^" to the node's .flo
        unless the mailer holds its .bsy or .csy (then False: try again later)."""
        if self.kind(peer) == "filebox":
            hidden = os.path.join(self.box(peer), "." + name)
            with open(hidden, "wb") as f:
                f.write(data)
                f.flush()
                os.fsync(f.fileno())
            os.rename(hidden, os.path.join(self.box(peer), name))
            return True
        stem = os.path.join(self.outbound, flo_stem(peer.address))
        if os.path.exists(stem + ".bsy") or os.path.exists(stem + ".csy"):
            return False
        try:
            fd = os.open(stem + ".bsy", os.O_CREAT | os.O_EXCL | os.O_WRONLY, 0o644)
        except FileExistsError:
            return False
        try:
            os.write(fd, b"%d\n" % os.getpid())
            os.makedirs(self.bso_out(peer), exist_ok=True)
            path = os.path.join(self.bso_out(peer), name)
            with open(path, "wb") as f:
                f.write(data)
            with open(stem + ".flo", "a") as f:
                f.write("^" + path + "\n")
        finally:
            os.close(fd)
            os.unlink(stem + ".bsy")
        return True

    def waiting(self, peer):
        """The files still waiting for peer in the link's outbound."""
        if self.kind(peer) == "filebox":
            return sorted(e for e in os.listdir(self.box(peer)) if not e.startswith("."))
        folder = self.bso_out(peer)
        return sorted(os.listdir(folder)) if os.path.isdir(folder) else []

    def received(self, secure=True):
        """The regular files of the secure (or the insecure) inbound."""
        folder = self.inbound if secure else self.insecure
        return sorted(e for e in os.listdir(folder)
                      if os.path.isfile(os.path.join(folder, e)))

    def partials(self):
        """binkd's parts of a file it is receiving: <8 hex>.hr (name, size, time, sender) and
        <8 hex>.dt (the bytes so far)."""
        return sorted(e for e in self.received() if e.endswith((".hr", ".dt")))

    # The game.
    def door_run(self, *args, timeout=60):
        env = {k: v for k, v in os.environ.items() if k != "TANGLEMAT_NODES"}
        return subprocess.run([self.door, *args], cwd=self.game, env=env,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              errors="replace", timeout=timeout)

    def seed(self):
        """player.dat as a new board's first season: the door's own house wrestlers."""
        done = self.door_run("--reset", "--yes")
        if done.returncode != 0:
            raise RuntimeError(f"{self.name}: --reset: {done.stderr}")

    def pack(self):
        return self.door_run("--circuit-pack")

    def toss(self):
        return self.door_run("--circuit-toss")

    def status(self):
        return self.door_run("--circuit")

    def standings(self):
        """The circuit standings bulletin's text, as the toss last wrote it, or None when
        there is none."""
        try:
            with open(os.path.join(self.game, "bulletins", "circuit.txt"), "rb") as f:
                return f.read()
        except OSError:
            return None

    def players(self):
        with open(os.path.join(self.game, "player.dat"), "rb") as f:
            return f.read()


class Circuit:
    """Three boards, A (the coordinator) and B and C. mesh: every board links every other
    (relay off); hub: A links B and C and relays between them. kinds: the outbound of each
    link, "filebox" or "bso" (BSO .flo attaches), per (from, to) letters, filebox when not
    named."""

    def __init__(self, root, door, shape="mesh", kinds=None, hook=None):
        self.root = root
        self.boards = [Board(root, letter, 100 + i, door) for i, letter in enumerate("ABC")]
        a, b, c = self.boards
        pairs = [(a, b), (a, c), (b, c)] if shape == "mesh" else [(a, b), (a, c)]
        for x, y in pairs:
            x.link(y, (kinds or {}).get(x.letter + y.letter, "filebox"))
            y.link(x, (kinds or {}).get(y.letter + x.letter, "filebox"))
        a.relay = shape == "hub"
        for board in self.boards:
            if hook == "toss":
                board.hook = f"env -C {board.game} {door} --circuit-toss"
            elif hook:
                board.hook = hook(board)
            board.write_configs(a)

    def __getitem__(self, letter):
        return self.boards["ABC".index(letter)]

    def start(self):
        for board in self.boards:
            board.start()

    def stop(self):
        for board in self.boards:
            board.stop()

    def seed(self):
        for board in self.boards:
            board.seed()

    def round(self, toss=True):
        """A round of the circuit: every board packs, polls each of its links once, and
        tosses. Failures of the door's commands are returned as (board, command, result)."""
        faults = []
        for board in self.boards:
            done = board.pack()
            if done.returncode != 0:
                faults.append((board.name, "--circuit-pack", done.stderr))
        for board in self.boards:
            board.poll_all()
        if toss:
            faults += self.toss_all()
        return faults

    def toss_all(self):
        faults = []
        for board in self.boards:
            done = board.toss()
            if done.returncode != 0:
                faults.append((board.name, "--circuit-toss", done.stderr))
        return faults

    def converged(self):
        """(whether, why not): every board has the same circuit standings, and none is
        missing."""
        texts = [b.standings() for b in self.boards]
        if any(t is None for t in texts):
            return False, "no circuit standings on " + ", ".join(
                b.name for b, t in zip(self.boards, texts) if t is None)
        if len(set(texts)) != 1:
            return False, "\n".join(f"{b.name}:\n{t.decode(errors='replace')}"
                                    for b, t in zip(self.boards, texts))
        return True, ""


def relay(listen_port, target_port):
    """socat between two loopback ports, the line a test cuts: the process (kill it)."""
    proc = subprocess.Popen(["socat", f"TCP-LISTEN:{listen_port},bind=127.0.0.1,reuseaddr",
                             f"TCP:127.0.0.1:{target_port}"],
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    if not wait_until(lambda: listening(listen_port) or proc.poll() is not None):
        raise RuntimeError("socat does not listen")
    return proc


# The game's side: callers on each board, their bouts, and what the boards hold.
RECORD = 180


def players(board):
    """player.dat's wrestlers: (owner, wrestler) -> (wins, losses, score)."""
    data = board.players()
    found = {}
    for at in range(0, len(data) - RECORD + 1, RECORD):
        r = data[at:at + RECORD]

        def text(a, b):
            return r[a:b].decode("cp437").rstrip()

        def counter(a):
            t = r[a:a + 4].decode("cp437").strip()
            return int(t) if t.lstrip("-").isdigit() else 0

        found[(text(0, 30), text(30, 80))] = (counter(80), counter(84), counter(88))
    return found


def queued(board):
    """The doors' queued bouts waiting for the next pack (names, in the order queued)."""
    folder = os.path.join(board.game, "circuit", "queue")
    return sorted(e for e in os.listdir(folder) if not e.startswith(".")) \
        if os.path.isdir(folder) else []


def hold_queued(board, names):
    """Queued bouts taken out of the queue, to be let in again by release_queued."""
    held = os.path.join(board.top, "held")
    os.makedirs(held, exist_ok=True)
    for name in names:
        os.rename(os.path.join(board.game, "circuit", "queue", name), os.path.join(held, name))


def release_queued(board, names):
    for name in names:
        os.rename(os.path.join(board.top, "held", name),
                  os.path.join(board.game, "circuit", "queue", name))


class Bout:
    """A circuit bout a scripted caller fought: who, against whom, who won, and the queue file
    that carries it home."""

    def __init__(self, board, owner, wrestler, home, opponent):
        self.board, self.owner, self.wrestler = board, owner, wrestler
        self.home, self.opponent = home, opponent  # the opponent's home address and name
        self.caller_won = None
        self.queued = None
        self.released = False


def caller_session(board, owner, node):
    """A caller's terminal on one of the board's nodes (a drop file of its own per node)."""
    from pyte_caller import Session, door_sys
    line = os.path.join(board.game, f"line{node}")
    os.makedirs(line, exist_ok=True)
    return Session(board.door, "stdio", workdir=board.game, drop=f"line{node}/DOOR.SYS",
                   cfg_name=f"node{node}.cfg", drop_text=door_sys(name=owner, node=node))


def enlist(board, owner, wrestler, node=1, opponent=None, quit_match=False):
    """A new caller makes his wrestler; with opponent (home address, name) he then picks that
    circuit wrestler and wrestles him (moves, or quitting at once with quit_match), and
    leaves. The bout, or None."""
    from pyte_caller import create_wrestler, step
    s = caller_session(board, owner, node)
    bout = None
    try:
        create_wrestler(s, wrestler, "4" if opponent is not None else "")
        if opponent is not None:
            step(s, "Wrestle a Circuit Wrestler", "1")
            if s.expect("You Wish to Wrestle : ", seconds=15) is None:
                raise AssertionError(f"{board.name}: no circuit wrestlers for {owner}")
            number = None
            for row in s.screen().splitlines():
                got = re.match(r"\s*\[\s*(\d+)\](.*\S)\s+(\d+:\d+/\d+(?:\.\d+)?)\s*$", row)
                if got and got.group(2).strip() == opponent[1] and got.group(3) == opponent[0]:
                    number = got.group(1)
            if number is None:
                raise AssertionError(f"{board.name}: {opponent} not among the circuit "
                                     f"wrestlers:\n{s.screen()}")
            s.send(number + "\r")
            bout = Bout(board, owner, wrestler, *opponent)
            turn = 0
            for _ in range(600):
                got = s.expect("Please Select Move", ") to Continue", "MAIN MENU", "(Y/N)",
                               "[Y/N]", seconds=20)
                if got is None:
                    raise AssertionError(f"{board.name}: {owner}'s match stalled:\n"
                                         + s.screen())
                if "has WON the Match!" in s.screen() and bout.caller_won is None:
                    bout.caller_won = f"{wrestler} has WON" in s.screen()
                if got == "Please Select Move":
                    turn += 1
                    s.send("13\r" if quit_match else f"{turn * 7 % 10 + 1}\r")
                elif got == ") to Continue":
                    s.send("\r")
                elif got == "MAIN MENU":
                    break
                else:
                    s.send("N")
            if bout.caller_won is None:
                raise AssertionError(f"{board.name}: {owner}'s match had no winner")
            # The queue file's name carries the door's process number: nodes fight at once.
            new = [e for e in queued(board) if f"-{s.proc.pid}-" in e]
            if len(new) != 1:
                raise AssertionError(f"{board.name}: {owner}'s bout queued as {new}")
            bout.queued = new[0]
        s.send("3")
        s.wait_exit(10)
    finally:
        s.close()
    return bout


def expected_counters(boards, bouts):
    """What each home's player.dat must hold, (owner, wrestler) -> (wins, losses) per home
    address: the callers' own results (counted where they fought) and every released bout's
    result for the wrestler at home, each once."""
    want = {b.address: {} for b in boards}
    for bout in bouts:
        mine = want[bout.board.address].setdefault((bout.owner, bout.wrestler), [0, 0])
        mine[0 if bout.caller_won else 1] += 1
    return want


def counters_problem(boards, bouts):
    """'' when every home's wrestlers hold exactly their results, else what differs."""
    want = expected_counters(boards, bouts)
    for bout in bouts:
        if bout.released:
            home = next(b for b in boards if b.address == bout.home)
            owner = next(o for (o, w) in players(home) if w == bout.opponent)
            theirs = want[home.address].setdefault((owner, bout.opponent), [0, 0])
            theirs[1 if bout.caller_won else 0] += 1
    problems = []
    for board in boards:
        have = players(board)
        for key, (w, l, _) in have.items():
            if [w, l] != want[board.address].get(key, [0, 0]):
                problems.append(f"{board.name} {key}: {w}/{l}, want "
                                f"{want[board.address].get(key, [0, 0])}")
    return "\n".join(problems)


def harness_failed():
    import harness
    return bool(harness.failures)
