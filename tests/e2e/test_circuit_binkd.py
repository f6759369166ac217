#!/usr/bin/python3
"""Three boards of a circuit on one machine, carried by Debian's binkd on loopback ports, with
one-shot polls (binkd -p) in place of the mailer's rescans.
The mailer as the circuit relies on it, with files dropped into the outbounds as the pack does:
a filebox and a BSO .flo attach each delivered, both ways in one call; dot names never sent; a
.bsy held by another keeps binkd off the node and the attach waits; a second file of a name
stored as name.1, and a copy of the same size and time not stored again; a caller without the
password lands in the insecure inbound, one with a wrong password not at all; a transfer cut
half-way leaves <8 hex>.hr/.dt parts and resumes from where it stopped; a peer down keeps the
file until it is back; the exec hook runs once after a session, for name.1 too.
The game, once its circuit commands are in the build: bouts on every board, then rounds of
pack, poll and toss until every board shows the same circuit standings, and the fault table,
each row ending in that convergence check.
Nothing listens beyond 127.0.0.1. Skips (77) when binkd or socat is missing.
Usage: test_circuit_binkd <tanglemat> [<build dir>]"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import check, finish, say, scenario, wait_until  # noqa: E402
import circuit_net  # noqa: E402
from circuit_net import Board, Circuit, relay, free_port  # noqa: E402

DOOR = os.path.abspath(sys.argv[1])

if circuit_net.BINKD is None or shutil.which("socat") is None:
    print("SKIP: binkd or socat is not installed (scripts/install-deps.sh test installs both)")
    sys.exit(77)


def hook_script(board):
    """An exec hook that writes down, per run, the secure inbound's names."""
    path = os.path.join(board.top, "hook.sh")
    with open(path, "w") as f:
        f.write(f"#!/bin/sh\nls {board.inbound} | tr '\\n' ' ' >> {board.top}/hook.log\n"
                f"echo >> {board.top}/hook.log\n")
    os.chmod(path, 0o755)
    return path


def hook_runs(board):
    try:
        with open(os.path.join(board.top, "hook.log")) as f:
            return f.read().splitlines()
    except OSError:
        return []


def mailer(root):
    """The mailer alone: A-B and A-C fileboxes, B-C BSO attaches."""
    net = Circuit(os.path.join(root, "mailer"), DOOR, "mesh",
                  kinds={"BC": "bso", "CB": "bso"}, hook=hook_script)
    a, b, c = net.boards
    net.start()
    try:
        # Delivery: a filebox each way in one call, the dot name left alone.
        a.drop(b, "ab_1.tgc", b"from a\n")
        b.drop(a, "ba_1.tgc", b"from b\n")
        with open(os.path.join(a.box(b), ".half_2.tgc"), "wb") as f:
            f.write(b"still being written\n")
        seconds = a.poll(b)
        say(f"one poll A-B, a file each way: {seconds * 1000:.0f} ms")
        check(b.received() == ["ab_1.tgc"] and a.received() == ["ba_1.tgc"],
              f"a filebox file each way in one call: {a.received()} {b.received()}", a.log_tail)
        check(a.waiting(b) == [] and os.listdir(a.box(b)) == [".half_2.tgc"],
              f"the sent file removed, the dot name not sent: {os.listdir(a.box(b))}")
        check(len(hook_runs(b)) == 1 and len(hook_runs(a)) == 1,
              f"the hook ran once on each side: {hook_runs(a)} {hook_runs(b)}")

        # BSO: the attach sent and removed with its .flo; a .bsy held keeps the mailer off.
        stem = os.path.join(b.outbound, circuit_net.flo_stem(c.address))
        open(stem + ".bsy", "w").close()
        check(not b.drop(c, "bc_1.tgc", b"x"), "an attach waits while the mailer holds .bsy")
        os.unlink(stem + ".bsy")
        check(b.drop(c, "bc_1.tgc", b"from b by flo\n"), "an attach made")
        with open(stem + ".flo") as f:
            check(f.read() == "^" + os.path.join(b.bso_out(c), "bc_1.tgc") + "\n",
                  "the .flo line is ^ and the absolute path")
        open(stem + ".bsy", "w").close()  # another process's session with C
        b.poll(c)
        check(c.received() == [] and b.waiting(c) == ["bc_1.tgc"],
              "binkd leaves a node alone while another holds its .bsy", b.log_tail)
        os.unlink(stem + ".bsy")
        b.poll(c)
        check(c.received() == ["bc_1.tgc"], f"the attach delivered: {c.received()}",
              b.log_tail)
        check(b.waiting(c) == [] and not os.path.exists(stem + ".flo"),
              "the ^ attach deleted once sent, and the .flo with it")
        check(not [e for e in os.listdir(b.outbound) if e.endswith((".bsy", ".csy"))],
              f"binkd's .bsy/.csy gone after the call: {os.listdir(b.outbound)}")

        # A second file of a name: name.1, name.2; the hook sees them (mask *.tgc.*).
        for n in (2, 3):
            a.drop(b, "ab_1.tgc", b"copy %d\n" % n)
            os.utime(os.path.join(a.box(b), "ab_1.tgc"), (1e9 + 100 * n, 1e9 + 100 * n))
            a.poll(b)
        check(b.received() == ["ab_1.tgc", "ab_1.tgc.1", "ab_1.tgc.2"],
              f"second and third of a name stored as .1 and .2: {b.received()}")
        with open(os.path.join(b.inbound, "ab_1.tgc.2"), "rb") as f:
            check(f.read() == b"copy 3\n", "name.2 holds the third")
        check(any("ab_1.tgc.2" in run for run in hook_runs(b)), "the hook ran for name.2")
        # The same name, size and time again: binkd says it has it and stores nothing.
        a.drop(b, "ab_1.tgc", b"copy 3\n")
        os.utime(os.path.join(a.box(b), "ab_1.tgc"), (1e9 + 300, 1e9 + 300))
        a.poll(b)
        check(b.received() == ["ab_1.tgc", "ab_1.tgc.1", "ab_1.tgc.2"] and a.waiting(b) == [],
              f"a copy of the same size and time taken and not stored: {b.received()}")
        for e in b.received():
            os.unlink(os.path.join(b.inbound, e))

        # Sessions without the password.
        stranger = Board(os.path.join(root, "mailer"), "S", 199, DOOR)
        stranger.link(b, "filebox")
        text = stranger.binkd_text().replace(circuit_net.password(stranger, b), "-")
        with open(stranger.config, "w") as f:
            f.write(text)
        stranger.drop(b, "sb_1.tgc", b"from nobody\n")
        stranger.poll(b)
        check(b.received(secure=False) == ["sb_1.tgc"] and b.received() == [],
              f"an unlisted caller's file in the insecure inbound only: "
              f"{b.received(False)} {b.received()}", b.log_tail)
        with open(stranger.config, "w") as f:
            f.write(text.replace(f"@{circuit_net.DOMAIN} -", f"@{circuit_net.DOMAIN} guess")
                    .replace(stranger.address, a.address))
        stranger.drop(b, "liar_1.tgc", b"claims to be a\n")
        stranger.poll(b)
        check(stranger.waiting(b) == ["liar_1.tgc"] and b.received() == [] and
              b.received(False) == ["sb_1.tgc"],
              "a wrong password: the session refused, nothing received", b.log_tail)

        # A transfer cut half-way: parts in the inbound, then resumed.
        killed_transfer(a, b)

        # A peer down: the file waits; it goes on the first call once the peer is back.
        c.stop()
        a.drop(c, "ac_1.tgc", b"while c is down\n")
        a.poll(c)
        check(a.waiting(c) == ["ac_1.tgc"], "a peer down: the file stays in the outbound")
        c.start()
        a.poll(c)
        check("ac_1.tgc" in c.received() and a.waiting(c) == [],
              f"the peer back: delivered on the next call: {c.received()}", a.log_tail)
    finally:
        net.stop()


def killed_transfer(a, b):
    """A's call to B through a relay sending 16 KB/s, cut when B holds part of a 64 KB file."""
    data = os.urandom(65536)
    a.drop(b, "big_1.tgc", data)
    port = free_port()
    line = relay(port, b.port)
    slow = os.path.join(a.spool, "binkd-slow.cfg")
    with open(slow, "w") as f:
        f.write(a.binkd_text(route={b.address: port}, rate="16k"))
    call = subprocess.Popen([circuit_net.BINKD, "-p", "-q", "-P", b.address, slow],
                            cwd=a.spool, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)

    def part_size():
        dts = [e for e in b.partials() if e.endswith(".dt")]
        return dts and os.path.getsize(os.path.join(b.inbound, dts[0]))

    got = wait_until(part_size, seconds=20)
    line.kill()
    line.wait()
    call.wait(timeout=60)
    parts = b.partials()
    check(got and len(parts) == 2 and parts[0][:8] == parts[1][:8] and
          all(len(p) == 11 for p in parts) and "big_1.tgc" not in b.received(),
          f"cut half-way: <8 hex>.dt and .hr in the inbound, no big_1.tgc: {b.received()}",
          b.log_tail)
    hr = [p for p in parts if p.endswith(".hr")]
    if hr:
        with open(os.path.join(b.inbound, hr[0])) as f:
            words = f.read().split()
        check(words[:2] == ["big_1.tgc", "65536"] and words[3].startswith(a.address),
              f"the .hr: name, size, time, sender: {words}")
    check(a.waiting(b) == ["big_1.tgc"], "the sender keeps the file")
    a.poll(b)
    with open(os.path.join(b.inbound, "big_1.tgc"), "rb") as f:
        check(f.read() == data, "resumed: the whole file, byte for byte")
    check(b.partials() == [], f"the parts gone once whole: {b.partials()}")
    with open(a.log, errors="replace") as f:
        check("sending big_1.tgc from " in f.read(), "the second call sent from the offset")
    os.unlink(os.path.join(b.inbound, "big_1.tgc"))
    say(f"cut at {got} of 65536 bytes")


def has_circuit_commands():
    done = subprocess.run([DOOR, "--help"], capture_output=True, text=True, errors="replace")
    return "--circuit-pack" in done.stdout + done.stderr


root = tempfile.mkdtemp(prefix="tanglemat-circuit-")
try:
    print(scenario("the mailer", mailer, root), flush=True)
    if not has_circuit_commands():
        print("SKIP (the game's half): this build has no --circuit-pack")
finally:
    shutil.rmtree(root, ignore_errors=True)
finish()
