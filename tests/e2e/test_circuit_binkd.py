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
The game, once its circuit commands are in the build (skipped before): scripted callers make
wrestlers on every board, a round carries their cards, then they fight circuit wrestlers of the
other boards; the bouts' queue files are held and let in row by row. Each row ends in the one
convergence check: rounds of pack, poll and toss until every board shows the same circuit
standings and each home's player.dat holds exactly the results let in, each once. The rows:
the plain run; the time from a bout on A to its result in B's player.dat with the toss run by
binkd's exec hook; a bundle delivered twice (name.1); one lost (deleted from the box before it
went); two reordered; a transfer cut half-way (the toss leaves the parts alone); C's mailer
down for two rounds; A's bundle delivered by a caller without the password (nothing applied
from the insecure inbound); a corrupted checksum (set aside); the toss killed with SIGKILL at
40 moments and once its journal is seen, each from the same start (each event applied once);
a new season, then a bundle of the old one arriving (set aside). Then hub and spokes: a
spoke's bout against the other spoke's wrestler home through the hub's relay.
Nothing listens beyond 127.0.0.1. Skips (77) when binkd or socat is missing.
Usage: test_circuit_binkd <tanglemat> [<build dir>]"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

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


def slow_call(a, b, rate):
    """A's one-shot call to B through a relay, A sending at rate: the relay and the call."""
    port = free_port()
    line = relay(port, b.port)
    slow = os.path.join(a.spool, "binkd-slow.cfg")
    with open(slow, "w") as f:
        f.write(a.binkd_text(route={b.address: port}, rate=rate))
    call = subprocess.Popen([circuit_net.BINKD, "-p", "-q", "-P", b.address, slow],
                            cwd=a.spool, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    return line, call


def cut_call(line, call):
    """The line between the boards cut: the relay killed, the call left to end."""
    line.kill()
    line.wait()
    call.wait(timeout=60)


def killed_transfer(a, b):
    """A's call to B through a relay sending 16 KB/s, cut when B holds part of a 64 KB file."""
    data = os.urandom(65536)
    a.drop(b, "big_1.tgc", data)
    line, call = slow_call(a, b, "16k")

    def part_size():
        dts = [e for e in b.partials() if e.endswith(".dt")]
        return dts and os.path.getsize(os.path.join(b.inbound, dts[0]))

    got = wait_until(part_size, seconds=20)
    cut_call(line, call)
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


def converge(net, bouts, what, rounds=6):
    """Rounds of pack, poll and toss until every board shows the same circuit standings and
    each home's player.dat holds exactly the results released to it; checked once, with what
    failed. The rounds it took."""
    why = ""
    for n in range(1, rounds + 1):
        faults = net.round()
        if faults:
            check(False, f"{what}: round {n}: {faults}")
            return n
        same, why = net.converged()
        counted = circuit_net.counters_problem(net.boards, bouts)
        if same and not counted:
            say(f"{what}: converged after {n} round(s)")
            return n
        why = why or counted
    check(False, f"{what}: not converged after {rounds} rounds: {why}",
          *[lambda b=b: f"{b.name} --circuit:\n{b.status().stdout}" for b in net.boards])
    return rounds


def release(bouts, board, count, home=None):
    """The next count held bouts fought on board (against home's wrestlers, or anyone's) let
    into its queue for the next pack."""
    picked = [x for x in bouts if x.board is board and not x.released and
              (home is None or x.home == home.address)][:count]
    if len(picked) != count:
        raise RuntimeError(f"{board.name}: {count} bouts wanted, {len(picked)} held")
    circuit_net.release_queued(board, [x.queued for x in picked])
    for x in picked:
        x.released = True
    return picked


def fight_all(net, plan, nodes=4):
    """plan: per board, (owner, wrestler, opponent (home, name), quit) bouts; fought by
    scripted callers, every board's nodes at once; their queue files held, and the bouts in
    the plan's order."""
    jobs = [(board, n, row) for board in net.boards
            for n, row in enumerate(plan.get(board.letter, []))]

    def run(job):
        board, n, (owner, wrestler, opponent, quit_match) = job
        bout = circuit_net.enlist(board, owner, wrestler, node=n % nodes + 1,
                                  opponent=opponent, quit_match=quit_match)
        circuit_net.hold_queued(board, [bout.queued])
        return bout

    # One node of a board plays one caller at a time: each node's callers in turn.
    lanes = {}
    for job in jobs:
        lanes.setdefault((job[0].letter, job[1] % nodes), []).append(job)
    results = {}

    def lane(items):
        for job in items:
            results[(job[0].letter, job[1])] = run(job)

    with ThreadPoolExecutor(max_workers=len(lanes)) as pool:
        for f in [pool.submit(lane, items) for items in lanes.values()]:
            f.result()
    return [results[(b.letter, n)] for b, n, _ in jobs]


def game(net, bouts):
    """The whole circuit with the game's commands: a full mesh, A-B and A-C fileboxes, B-C
    BSO attaches; the bouts fought, held back, and the convergence run."""
    net.seed()
    net.start()
    # Three callers per board make their wrestlers; a round carries them everywhere.
    with ThreadPoolExecutor(max_workers=3) as pool:
        for f in [pool.submit(lambda x=x: [circuit_net.enlist(x, f"{x.letter} Owner {i}",
                                                              f"{x.letter} Wrestler {i}")
                                           for i in range(1, 4)]) for x in net.boards]:
            f.result()
    converge(net, [], "the cards")
    # Every caller's bouts, fought now and held back, let into the queues row by row.
    # A's bouts are mostly against B's wrestlers: the fault rows send them from A to B.
    a, b, c = net.boards
    against = {"A": [b] * 15 + [c], "B": [a, c, a], "C": [a, b, b]}
    plan = {}
    for x in net.boards:
        plan[x.letter] = [(f"{x.letter} Fighter {i}", f"{x.letter} Fighter {i}",
                           (y.address, f"{y.letter} Wrestler {i % 3 + 1}"), i % 4 != 0)
                          for i, y in enumerate(against[x.letter], 1)]
    bouts.extend(fight_all(net, plan))
    say(f"{len(bouts)} bouts fought, {sum(x.caller_won for x in bouts)} won by callers")

    # The convergence run: one bout of each board, one round.
    for x in net.boards:
        release(bouts, x, 1)
    converge(net, bouts, "convergence")


def hub(root):
    """Hub and spokes: A relays between B and C, which link only A. A spoke's bout against the
    other spoke's wrestler goes home through the hub."""
    net = Circuit(os.path.join(root, "hub"), DOOR, "hub")
    a, b, c = net.boards
    net.seed()
    net.start()
    try:
        with ThreadPoolExecutor(max_workers=3) as pool:
            for f in [pool.submit(circuit_net.enlist, x, f"{x.letter} Owner 1",
                                  f"{x.letter} Wrestler 1") for x in net.boards]:
                f.result()
        converge(net, [], "hub: the cards")
        plan = {"A": [("A Fighter 1", "A Fighter 1", (b.address, "B Wrestler 1"), True)],
                "B": [("B Fighter 1", "B Fighter 1", (c.address, "C Wrestler 1"), False)],
                "C": [("C Fighter 1", "C Fighter 1", (b.address, "B Wrestler 1"), True)]}
        bouts = fight_all(net, plan)
        for x in net.boards:
            release(bouts, x, 1)
        converge(net, bouts, "hub: the bouts")
    finally:
        net.stop()


def row_duplicate(net, bouts):
    """A bundle delivered twice: the second copy, sent again with another time, is stored as
    name.1 beside the first; the toss applies it once."""
    a, b, _ = net.boards
    release(bouts, a, 1, b)
    a.pack()
    name = a.waiting(b)[0]
    data = open(os.path.join(a.box(b), name), "rb").read()
    a.poll(b)
    a.drop(b, name, data)
    os.utime(os.path.join(a.box(b), name), (1e9, 1e9))
    a.poll(b)
    check(name in b.received() and name + ".1" in b.received(),
          f"both copies in B's inbound: {b.received()}")
    converge(net, bouts, "duplicate")


def row_lost(net, bouts):
    """A bundle lost: deleted from A's box before it was sent; the next rounds ask for its
    events again."""
    a, b, _ = net.boards
    release(bouts, a, 1, b)
    a.pack()
    for name in a.waiting(b):
        os.unlink(os.path.join(a.box(b), name))
    converge(net, bouts, "lost bundle")


def row_reordered(net, bouts):
    """Two bundles of A arriving the wrong way round: the later first (its event held for the
    gap), then the earlier."""
    a, b, _ = net.boards
    release(bouts, a, 1, b)
    a.pack()
    first = a.waiting(b)
    aside = os.path.join(a.top, "aside")
    os.makedirs(aside, exist_ok=True)
    for name in first:
        os.rename(os.path.join(a.box(b), name), os.path.join(aside, name))
    release(bouts, a, 1, b)
    a.pack()
    a.poll(b)
    b.toss()
    for name in first:
        os.rename(os.path.join(aside, name), os.path.join(a.box(b), name))
    a.poll(b)
    b.toss()
    converge(net, bouts, "reordered")


def row_killed_transfer(net, bouts):
    """A's bundle for B cut half-way: parts in B's inbound the toss leaves alone, the rest
    sent on the next call."""
    a, b, _ = net.boards
    release(bouts, a, 2, b)
    a.pack()
    line, call = slow_call(a, b, "1k")
    got = wait_until(lambda: [e for e in b.partials() if e.endswith(".dt") and
                              os.path.getsize(os.path.join(b.inbound, e))], seconds=30)
    cut_call(line, call)
    check(got and a.waiting(b), f"cut half-way: {b.received()}", b.log_tail)
    before = b.players()
    done = b.toss()
    check(done.returncode == 0 and b.players() == before and b.partials(),
          f"the toss leaves the parts alone: {done.stderr}")
    converge(net, bouts, "killed transfer")


def row_peer_down(net, bouts):
    """C down for two rounds while every board fights; back, it catches up."""
    a, b, c = net.boards
    c.stop()
    try:
        for x in (a, b):
            release(bouts, x, 1)
        for _ in range(2):
            net.round()
    finally:
        c.start()
    release(bouts, c, 1)
    converge(net, bouts, "peer down")


def row_insecure(net, bouts):
    """A's bundle delivered by a caller without the password: it lands in B's insecure
    inbound and nothing of it is applied; the real one heals the gap."""
    a, b, _ = net.boards
    release(bouts, a, 1, b)
    a.pack()
    stranger = Board(os.path.join(net.root, "stranger"), "S", 199, DOOR)
    stranger.link(b, "filebox")
    with open(stranger.config, "w") as f:
        f.write(stranger.binkd_text().replace(circuit_net.password(stranger, b), "-"))
    for name in a.waiting(b):
        stranger.drop(b, name, open(os.path.join(a.box(b), name), "rb").read())
        os.unlink(os.path.join(a.box(b), name))
    stranger.poll(b)
    before = b.players()
    b.toss()
    check(b.received(secure=False) and b.players() == before,
          f"nothing applied from the insecure inbound: {b.received(False)}")
    converge(net, bouts, "insecure inbound")


def row_checksum(net, bouts):
    """A bundle with one digit changed: set aside by B and logged, its events asked for
    again."""
    a, b, _ = net.boards
    release(bouts, a, 1, b)
    a.pack()
    for name in a.waiting(b):
        path = os.path.join(a.box(b), name)
        data = bytearray(open(path, "rb").read())
        at = data.index(b"\n", len(data) // 2) - 1
        data[at] = ord("7") if data[at] != ord("7") else ord("3")
        with open(path, "wb") as f:
            f.write(data)
    a.poll(b)
    b.toss()
    aside = os.path.join(b.game, "circuit", "set-aside")
    check(os.path.isdir(aside) and os.listdir(aside), "the corrupted bundle set aside")
    converge(net, bouts, "corrupted checksum")


def row_killed_toss(net, bouts):
    """B's toss of three of A's events killed with SIGKILL at 40 moments across twice its run,
    each time from the same start, then run again: every time B ends with each event applied
    once."""
    a, b, _ = net.boards
    release(bouts, a, 3, b)
    a.pack()
    a.poll(b)
    start = os.path.join(net.root, "b-before-toss")
    shutil.copytree(b.top, start, symlinks=True, ignore=shutil.ignore_patterns("binkd.log"))

    def restore():
        for sub in ("game", os.path.join("binkd", "in")):
            shutil.rmtree(os.path.join(b.top, sub))
            shutil.copytree(os.path.join(start, sub), os.path.join(b.top, sub))

    at = time.monotonic()
    b.toss()
    whole = time.monotonic() - at
    after = b.players()
    want = circuit_net.players(b)
    bouts_size = os.path.getsize(os.path.join(b.game, "bouts.dat"))
    seen = {"before": 0, "journal": 0, "other": 0}

    journal = os.path.join(b.game, "circuit", "apply.journal")

    def kill_at(delay):
        """The toss from the start, killed after delay seconds (None: as soon as its journal
        stands), then run again: what the kill left, and whether the second run applied every
        event once."""
        restore()
        toss = subprocess.Popen([DOOR, "--circuit-toss"], cwd=b.game, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if delay is None:
            wait_until(lambda: os.path.exists(journal) or toss.poll() is not None, seconds=30,
                       interval=0.0002)
        else:
            time.sleep(delay)
        toss.send_signal(signal.SIGKILL)
        toss.wait()
        if os.path.exists(journal):
            left = "journal"
        elif b.received():
            left = "before"
        else:
            left = "other"
        seen[left] += 1
        done = b.toss()
        size = os.path.getsize(os.path.join(b.game, "bouts.dat"))
        check(done.returncode == 0 and b.players() == after and size == bouts_size,
              f"toss killed {'at its journal' if delay is None else f'after {delay * 1000:.1f} ms'}"
              f" ({left}), run again: each event "
              f"applied once: exit {done.returncode} {done.stderr}; bouts.dat {size} bytes, "
              f"want {bouts_size}",
              lambda: "\n".join(f"{k}: {v} want {want[k]}" for k, v in
                                circuit_net.players(b).items() if want.get(k) != v))
        return left

    # 20 moments over twice the toss's time, then 20 close before the first kill that found
    # the bundle gone, where the journal stands.
    coarse = [whole * 2 * n / 20 for n in range(20)]
    gone = next((t for t in coarse if kill_at(t) != "before"), whole)
    for n in range(20):
        kill_at(max(0.0, gone - whole * 0.3 + whole * 0.35 * n / 20))
    # And once the moment its journal is seen (it may be gone again before the kill lands).
    kill_at(None)
    points = 41
    shutil.rmtree(start)
    say(f"toss of {whole * 1000:.0f} ms killed {points} times: {seen['before']} with the "
        f"bundle still in the inbound, {seen['journal']} with the journal left, "
        f"{seen['other']} after both")
    converge(net, bouts, "killed toss")


def row_old_season(net, bouts):
    """The coordinator ends the season; a bundle of the old season arriving later is set
    aside, not applied."""
    a, b, _ = net.boards
    a.pack()
    old = {name: open(os.path.join(a.box(b), name), "rb").read() for name in a.waiting(b)}
    done = a.door_run("--circuit-season")
    check(done.returncode == 0, f"--circuit-season: {done.stderr}")
    # The wrestlers' records at home stay as they are; the circuit's standings start anew.
    converge(net, bouts, "new season")
    for name, data in old.items():
        a.drop(b, "old-" + name if name in a.waiting(b) else name, data)
    a.poll(b)
    b.toss()
    aside = os.path.join(b.game, "circuit", "set-aside")
    check(any(n in os.listdir(aside) for n in old), "the old season's bundle set aside")
    converge(net, bouts, "old season")


def row_latency(net, bouts):
    """The time from a bout on A to its result in B's player.dat: A's pack, one poll, and the
    toss run by B's binkd from its exec hook (no toss of the test's)."""
    a, b, _ = net.boards
    b.hook = f"env -C {b.game} {DOOR} --circuit-toss"
    b.write_configs(a)
    b.stop()
    b.start()
    try:
        took = []
        for _ in range(2):
            bout = release(bouts, a, 1, b)[0]
            owner = next(o for (o, w) in circuit_net.players(b) if w == bout.opponent)
            before = circuit_net.players(b)[(owner, bout.opponent)]
            at = time.monotonic()
            done = a.pack()
            a.poll(b)
            took.append(time.monotonic() - at)
            after = circuit_net.players(b)[(owner, bout.opponent)]
            check(done.returncode == 0 and after[:2] != before[:2] and not b.received(),
                  f"the hook's toss applied the bout: {before} -> {after}, {b.received()}")
        say("a bout on A to its result in B's player.dat (pack, one poll, the hook's toss): "
            + ", ".join(f"{t * 1000:.0f} ms" for t in took))
    finally:
        b.hook = None
        b.write_configs(a)
        b.stop()
        b.start()
    converge(net, bouts, "latency")


FAULTS = [("latency", row_latency), ("duplicate delivery", row_duplicate),
          ("lost bundle", row_lost),
          ("reordered bundles", row_reordered), ("transfer killed half-way", row_killed_transfer),
          ("peer down", row_peer_down), ("insecure inbound", row_insecure),
          ("corrupted checksum", row_checksum), ("toss killed", row_killed_toss),
          ("old season", row_old_season)]


root = tempfile.mkdtemp(prefix="tanglemat-circuit-")
try:
    print(scenario("the mailer", mailer, root), flush=True)
    if has_circuit_commands():
        net = Circuit(os.path.join(root, "game"), DOOR, "mesh", kinds={"BC": "bso", "CB": "bso"})
        bouts = []
        try:
            print(scenario("the game", game, net, bouts), flush=True)
            if not circuit_net.harness_failed():
                for row, fn in FAULTS:
                    print(scenario(row, fn, net, bouts), flush=True)
        finally:
            net.stop()
        print(scenario("hub and spokes", hub, root), flush=True)
    else:
        print("SKIP (the game's half): this build has no --circuit-pack")
finally:
    shutil.rmtree(root, ignore_errors=True)
finish()
