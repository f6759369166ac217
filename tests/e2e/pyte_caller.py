"""A caller for the door end to end: a pyte terminal emulator on a pty, on the door's standard
I/O or on a loopback TCP socket handed over in DOOR32.SYS. Its terminal decodes CP437, as a BBS
terminal does, or UTF-8, as an ordinary one does. Runs under Debian's /usr/bin/python3, which
has python3-pyte."""

import codecs
import fcntl
import os
import pty
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import termios
import time
import tty

import pyte

IAC = 255
# What a telnet client sends on connecting: WILL NAWS, WILL TTYPE, DO ECHO, DO SGA, its window
# size, and a terminal-type answer.
TELNET_HELLO = bytes([IAC, 251, 31, IAC, 251, 24, IAC, 253, 1, IAC, 253, 3,
                      IAC, 250, 31, 0, 80, 0, 25, IAC, 240,
                      IAC, 250, 24, 0]) + b"ANSI" + bytes([IAC, 240])


class Terminal(pyte.Screen):
    """80 x 25 screen; answers the cursor-position request only when it is an ANSI terminal."""

    def __init__(self, answers):
        super().__init__(80, 25)
        self.answers = answers
        self.replies = []
        self.requests = 0

    def report_device_status(self, mode=0, **kwargs):
        if mode == 6:
            self.requests += 1
            if self.answers:
                self.replies.append(f"\x1b[{self.cursor.y + 1};{self.cursor.x + 1}R")

    def text(self):
        return "\n".join(self.display)


def host_name():
    """This machine's name as the door writes it in its socket's name."""
    name = re.sub(r"[^A-Za-z0-9._-]", "_", socket.gethostname()[:64])
    return name or "localhost"


def node_socket(folder, label="1"):
    """The socket of this machine's door on node label in folder."""
    return os.path.join(folder, f"{label}@{host_name()}.sock")


def door_for_others(door, folder):
    """A copy of the door another user can run (the build may sit under a private folder),
    in a folder made for it under folder; None, with the reason, when none can be made."""
    try:
        place = tempfile.mkdtemp(prefix="door-", dir=folder)
        os.chmod(place, 0o755)
        copy = os.path.join(place, "tanglemat")
        shutil.copy2(door, copy)
        os.chmod(copy, 0o755)
    except OSError as e:
        return None, str(e)
    at = place
    while at not in ("/", ""):
        if os.stat(at).st_mode & 0o001 == 0:
            return None, f"{at} is closed to other users"
        at = os.path.dirname(at)
    return copy, ""


def door_sys(name="JOHN DOE", minutes=60, node=1, port="COM1:"):
    """A 52-line DOOR.SYS for a caller on COM1 at 38400."""
    lines = [port, "38400", "8", str(node), "38400", "Y", "N", "N", "N", name,
             "SPRINGFIELD", "555-1212", "555-1213", "SECRET", "100", "5", "12/20/26",
             str(minutes * 60), str(minutes), "GR", "24", "N", "1", "1", "12/31/99", "7",
             "Z", "0", "0", "0", "9999", "01/01/70", "C:\\BBS\\", "C:\\BBS\\GEN\\", "SYSOP",
             "JD", "00:00", "Y", "Y", "Y", "7", "0", "12/20/26", "09:00", "08:00", "999",
             "0", "0", "0", "None", "3", "0"]
    return "\r\n".join(lines) + "\r\n"


def door32_sys(comm_type, handle, name="JOHN DOE", minutes=60, node=1):
    lines = [str(comm_type), str(handle), "38400", "Night Owl BBS", "7", name, "JD", "100",
             str(minutes), "1", str(node)]
    return "\r\n".join(lines) + "\r\n"


class Caller:
    """The caller's terminal on a descriptor (a pty's master, or a socket's fileno with the
    socket object kept in sock): what the door sends is read into a pyte screen, keys go back,
    telnet commands are taken out when the line carries telnet."""

    def __init__(self, answers=True, charset="cp437", telnet=False, fd=-1, sock=None):
        # What the caller's terminal decodes the door's bytes as, and encodes his keys in; a
        # byte sequence it cannot decode shows as U+FFFD, as on a real terminal.
        self.charset = charset
        self.decoder = codecs.getincrementaldecoder(charset)(errors="replace")
        self.term = Terminal(answers)
        self.stream = pyte.Stream(self.term)
        self.raw = bytearray()
        self.fresh = ""  # what arrived since the caller last typed, as text
        self.telnet = telnet
        self.iac = bytearray()
        self.console_fd = -1
        self.fd = fd
        self.sock = sock
        self.replied_at = None  # when the terminal last answered a cursor-position request

    def close_line(self):
        """The caller's side of the line closed: his hang-up."""
        if self.sock is not None:
            self.sock.close()
            self.sock = None
        elif self.fd >= 0:
            os.close(self.fd)
        self.fd = -1

    def _decode(self, data):
        """The data bytes in what a telnet socket carries: commands, and subnegotiations up to
        IAC SE, taken out."""
        if not self.telnet:
            return data
        out = bytearray()
        for b in data:
            if self.iac:
                self.iac.append(b)
                if self.iac[1] == 250:  # IAC SB ... IAC SE
                    if self.iac[-2:] == bytes([IAC, 240]) and len(self.iac) > 3:
                        self.iac.clear()
                elif self.iac == bytes([IAC, IAC]):
                    out.append(IAC)
                    self.iac.clear()
                elif len(self.iac) == 3 or (len(self.iac) == 2 and self.iac[1] < 250):
                    self.iac.clear()
            elif b == IAC:
                self.iac.append(b)
            else:
                out.append(b)
        return bytes(out)

    def pump(self, seconds):
        """Reads what the door sends for up to seconds; False once the line is gone."""
        end = time.monotonic() + seconds
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return True
            fds = [self.fd] + ([self.console_fd] if self.console_fd >= 0 else [])
            r, _, _ = select.select(fds, [], [], left)
            if not r:
                return True
            if self.console_fd in r:
                self._read_console()
                if self.fd not in r:
                    continue
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                return False
            if not data:
                return False
            self.raw += data
            text = self.decoder.decode(self._decode(data))
            self.fresh += text
            self.stream.feed(text)
            if self.term.replies:
                # The answers to one read in one write, as a terminal sends them.
                self.send("".join(self.term.replies))
                self.replied_at = time.monotonic()
            self.term.replies.clear()

    def _read_console(self):
        try:
            while True:
                data = os.read(self.console_fd, 65536)
                if not data:
                    break
                self.console_stream.feed(data)
        except (BlockingIOError, OSError):
            pass

    def console_screen(self, first=1, last=25):
        self._read_console()
        return "\n".join(line.rstrip() for line in self.console.display[first - 1:last])

    def send(self, text):
        self.fresh = ""
        data = text.encode(self.charset) if isinstance(text, str) else text
        if self.telnet:
            data = data.replace(bytes([IAC]), bytes([IAC, IAC])).replace(b"\r", b"\r\0")
        os.write(self.fd, data)

    def expect(self, *texts, seconds=10, quiet=0.05):
        """Waits until one of texts arrives after the caller last typed, then until the door is
        quiet; returns the one that came, or None."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            found = [t for t in texts if t in self.fresh]
            if found:
                while True:
                    before = len(self.raw)
                    if not self.pump(quiet) or len(self.raw) == before:
                        return found[0]
            if not self.pump(0.02):
                break
        return None

    def screen(self, first=1, last=25):
        return "\n".join(line.rstrip() for line in self.term.display[first - 1:last])

    def wait_for(self, text, seconds=10):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if text in self.term.text():
                return True
            if not self.pump(0.05):
                break
        return text in self.term.text()


class Session(Caller):
    """The door started for one caller in a fresh directory, and the caller's terminal."""

    def __init__(self, door, kind, answers=True, drop="DOOR.SYS", env=None, keep=False,
                 console=False, drop_text=None, charset="cp437", args=(), workdir=None,
                 display_files=True, cfg_name="door.cfg", console_on_line=False):
        Caller.__init__(self, answers, charset, kind == "socket")
        self.kind = kind
        given_drop = drop_text
        # A directory of an earlier session: the same board's files, a returning caller.
        self.dir = workdir or tempfile.mkdtemp(prefix="tanglemat-e2e-")
        self.keep = keep or workdir is not None
        src = os.environ.get("TANGLEMAT_SOURCE_DIR", "")
        for name in ("open.ans", "open.asc", "instruct.ans", "instruct.asc"):
            path = os.path.join(src, "data", name)
            if display_files and os.path.exists(path):
                shutil.copy(path, self.dir)
        penv = dict(os.environ)
        penv.pop("TANGLEMAT_CONSOLE", None)
        penv.update(env or {})
        penv.setdefault("TERM", "xterm")
        # Only the session folder's display files: an installed copy elsewhere must not stand in.
        penv.setdefault("TANGLEMAT_DATA", os.path.join(self.dir, "no-installed-files"))
        pass_fds = ()
        self.extra = []
        if console:
            # The sysop's terminal: curses draws the local console on a second pty.
            cmaster, cslave = pty.openpty()
            fcntl.ioctl(cslave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
            os.set_blocking(cmaster, False)
            self.console_fd = cmaster
            self.extra.append(cslave)
            self.console = pyte.Screen(80, 25)
            self.console_stream = pyte.ByteStream(self.console)
            penv["TANGLEMAT_CONSOLE"] = os.ttyname(cslave)
            penv["TERM"] = "xterm-256color"
        stdin = stdout = subprocess.DEVNULL
        if kind == "com1":
            master, slave = pty.openpty()
            tty.setraw(master)
            self.fd = master
            self.extra.append(slave)  # the board's side keeps the device open, like a modem
            penv["TANGLEMAT_COM1"] = os.ttyname(slave)
            drop_text = door_sys()
        elif kind == "stdio":
            master, slave = pty.openpty()
            # A caller's terminal of 80 x 25, as the door's console is drawn on it when the drop
            # file calls the session local.
            fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
            self.fd = master
            stdin = stdout = slave
            self.extra.append(slave)
            penv.pop("TANGLEMAT_COM1", None)
            drop_text = door_sys()
        elif kind in ("socket", "fdsocket"):
            listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            listener.bind(("127.0.0.1", 0))
            listener.listen(1)
            self.client = socket.create_connection(listener.getsockname())
            accepted, _ = listener.accept()
            listener.close()
            self.fd = self.client.fileno()
            self.accepted = accepted
            pass_fds = (accepted.fileno(),)
            if kind == "socket":
                drop = "DOOR32.SYS"
                drop_text = door32_sys(2, accepted.fileno())
                self.client.sendall(TELNET_HELLO)
            else:
                # A raw socket named by the environment, with a DOOR.SYS to write back.
                penv["TANGLEMAT_COM1"] = f"fd:{accepted.fileno()}"
                drop_text = door_sys()
        else:
            raise ValueError(kind)
        if console_on_line:
            # The sysop's console named as the caller's own terminal: a mistake the door refuses.
            penv["TANGLEMAT_CONSOLE"] = os.ttyname(slave)
        if given_drop is not None:
            drop_text = given_drop
        self.drop_path = os.path.join(self.dir, drop)
        with open(self.drop_path, "w", newline="") as f:
            f.write(drop_text)
        self.drop_before = drop_text
        cfg = os.path.join(self.dir, cfg_name)
        with open(cfg, "w", newline="") as f:
            f.write(f"{self.drop_path}\r\nNight Owl BBS\r\nSam\r\nSysop\r\n")
        self.err_path = os.path.join(self.dir, cfg_name + ".err")
        self.log = open(self.err_path, "wb")
        self.proc = subprocess.Popen([door, cfg, *args], cwd=self.dir, env=penv, stdin=stdin,
                                     stdout=stdout, stderr=self.log, pass_fds=pass_fds,
                                     start_new_session=True)
        if kind in ("socket", "fdsocket"):
            accepted.close()  # the door holds the only copy now, as a board's child would
        if kind == "stdio":
            os.close(slave)
            self.extra.remove(slave)

    def hang_up(self):
        if self.kind in ("socket", "fdsocket"):
            self.client.close()
        else:
            os.close(self.fd)
        self.fd = -1

    def wait_exit(self, seconds):
        try:
            return self.proc.wait(seconds)
        except subprocess.TimeoutExpired:
            return None

    def close(self):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()
        for fd in self.extra:
            os.close(fd)
        if self.console_fd >= 0:
            os.close(self.console_fd)
        if self.fd >= 0:
            if self.kind in ("socket", "fdsocket"):
                self.client.close()
            else:
                os.close(self.fd)
        self.log.close()
        if not self.keep:
            shutil.rmtree(self.dir, ignore_errors=True)

    def stderr(self):
        with open(self.err_path, "rb") as f:
            return f.read().decode("latin-1")


# --- driving the game ------------------------------------------------------------------------

ORDINALS = ["1st", "2nd", "3rd", "4th", "5th", "6th", "7th", "8th", "9th", "10th"]


def step(s, prompt, keys, seconds=10):
    if s.expect(prompt, seconds=seconds) is None:
        raise AssertionError(f"no prompt {prompt!r}")
    s.send(keys)


def create_wrestler(s, name, menu_key="2"):
    """From the door's start (detection, the title, the board's box) to the main menu, where
    menu_key is pressed (the opponent list by default; "" presses none)."""
    step(s, ") to Continue", "\r", seconds=15)
    step(s, ") to Continue", "\r")
    step(s, "call Yourself?", name + "\r")
    step(s, "alignment you wish to have", "1\r")
    step(s, "say to the crowd", "Boo all of you\r")
    step(s, "say to your opponent", "You are going down\r")
    step(s, "illegal object", "2")
    for n, ordinal in enumerate(ORDINALS):
        step(s, f"Enter {ordinal} Move", f"{n % 6 + 1}\r")
    step(s, "Object :", "40\r")
    step(s, "ring and rest :", "20\r")
    step(s, "MAIN MENU", menu_key, seconds=15)


def enter_match(s):
    step(s, "Opponent You Wish to Wrestle :", "1\r")
    while True:
        got = s.expect("Please Select Move", ") to Continue")
        if got is None:
            raise AssertionError("no match prompt")
        if got == "Please Select Move":
            return
        s.send("\r")


def hang_up_timed(s, seconds=5):
    """Hangs the caller up; returns (exit code or None, seconds from the hang-up to the exit)."""
    pidfd = os.pidfd_open(s.proc.pid)
    try:
        at = time.monotonic()
        s.hang_up()
        select.select([pidfd], [], [], seconds)
        took = time.monotonic() - at
    finally:
        os.close(pidfd)
    return s.wait_exit(1), took


def play_to_the_end(s, limit=400):
    """A move at every prompt until the match is decided and the main menu comes back."""
    for _ in range(limit):
        got = s.expect("Please Select Move", ") to Continue", "MAIN MENU", "(Y/N)", "[Y/N]",
                       seconds=15)
        if got is None:
            raise AssertionError("the match stalled")
        if got == "Please Select Move":
            s.send("3\r")
        elif got == ") to Continue":
            s.send("\r")
        elif got == "MAIN MENU":
            return
        else:
            s.send("N")
    raise AssertionError("the match did not end")
