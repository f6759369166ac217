#!/usr/bin/python3
"""A caller on a circuit board: a game folder with a hand-made circuit.cfg and the cards of one
other board (21:1/101), whose wrestler has the owner and the name of a local one. The caller
makes his wrestler, finds "[4] The Circuit" on the main menu, picks the other board's wrestler
from the circuit's list and wrestles him to the end. Then: his own result is in player.dat,
the local namesake is untouched, the circuit's queue holds the bout for 21:1/101, the circuit
standings show both boards' wrestlers, and the session's end wrote circuit.txt beside the
local bulletins.
Then the way home, two boards with their files carried by hand (pack, move, toss): a caller
on one wrestles the other's wrestler; at home his owner's news names the board the bout was
fought on, and after a round each way both boards write the same circuit.txt.
Usage: test_circuit_play_pyte <tanglemat> [<build dir>]"""

import os
import shutil
import subprocess
import sys
import struct
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import check, finish, scenario  # noqa: E402
from pyte_caller import Session, create_wrestler, door_sys, play_to_the_end, step  # noqa: E402

DOOR = os.path.abspath(sys.argv[1])
HOME, OTHER = "21:1/100", "21:1/101"


def card_file(folder, home, board, records):
    """The cards another board's snapshot left, in circuit/cards/ as the toss keeps them: a
    128-byte head (the magic, the snapshot's version, the home and its board), then per card its
    version and the wrestler's 180-byte record."""
    head = b"TGCARDS\x01" + struct.pack("<q", 3) + home.encode().ljust(24) \
        + board.encode().ljust(80)
    body = head.ljust(128, b"\0") + b"".join(struct.pack("<q", 3) + r for r in records)
    zone, rest = home.split(":")
    net, node = rest.split("/")
    cards = os.path.join(folder, "circuit", "cards")
    os.makedirs(cards, exist_ok=True)
    with open(os.path.join(cards, f"{zone}-{net}-{node}-0.dat"), "wb") as f:
        f.write(body)


def record(folder, n):
    with open(os.path.join(folder, "player.dat"), "rb") as f:
        f.seek((n - 1) * 180)
        return f.read(180)


def hand_made_cards():
    """The first scenario: the caller against a hand-made card."""
    game = tempfile.mkdtemp(prefix="tanglemat-circuit-play-")
    try:
        subprocess.run([DOOR, "--reset", "--yes"], cwd=game, capture_output=True, timeout=30,
                       check=True)
        os.makedirs(os.path.join(game, "in"))
        os.makedirs(os.path.join(game, "box"))
        with open(os.path.join(game, "circuit.cfg"), "w") as f:
            f.write(f"circuit = quill-league\naddress = {HOME}\ncoordinator = {HOME}\n"
                    f"inbound = {game}/in\nlink = {OTHER} filebox {game}/box\n")
        # The other board's wrestler is this board's first house wrestler, owner and name, with a
        # record of his own.
        bullet_before = record(game, 1)
        card = bytearray(bullet_before)
        card[80:92] = b" 4   1   3  "
        card_file(game, OTHER, "The Far Board", [bytes(card)])

        s = Session(DOOR, "stdio", workdir=game)
        try:
            create_wrestler(s, "Circuit Rider", menu_key="")
            check("[4] The Circuit" in s.screen(), "the main menu's circuit line", s)
            s.send("4")
            check(s.expect("THE CIRCUIT") is not None, "the circuit's menu", s)
            step(s, "Back to the Main Menu", "1")
            check(s.expect("Circuit Wrestler You Wish to Wrestle :") is not None,
                  "the circuit wrestlers' prompt", s)
            listed = [line for line in s.screen().split("\n") if line.startswith("[ 1]")]
            check(len(listed) == 1 and "The Bullet" in listed[0] and OTHER in listed[0],
                  "the other board's wrestler listed with his home", s)
            s.send("1\r")
            play_to_the_end(s)
            s.send("4")
            step(s, "Back to the Main Menu", "2")
            check(s.expect("CIRCUIT STANDINGS") is not None, "the circuit standings", s)
            s.expect(") to Continue")
            table = s.screen()
            check("Circuit Rider" in table and "The Bullet" in table and OTHER in table
                  and table.count(HOME) >= 3, "both boards' wrestlers in the standings", s)
            s.send("\r")
            step(s, "Back to the Main Menu", "3")
            step(s, "MAIN MENU", "3")
            check(s.wait_exit(10) == 0, "the door ends as usual", s)
        finally:
            s.close()

        mine = record(game, 3)
        check(mine[30:43] == b"Circuit Rider", "the caller's record is the third")
        wins, losses = int(mine[80:84].strip() or 0), int(mine[84:88].strip() or 0)
        check(wins + losses == 1, f"the caller's result is stored ({wins} won, {losses} lost)")
        check(record(game, 1) == bullet_before, "the local namesake of the card is untouched")

        queue = os.path.join(game, "circuit", "queue")
        queued = [n for n in os.listdir(queue) if not n.startswith(".")] if os.path.isdir(queue) \
            else []
        check(len(queued) == 1, f"one bout queued: {queued}")
        if queued:
            with open(os.path.join(queue, queued[0]), "rb") as f:
                text = f.read().decode("ascii", "replace")
            check(OTHER in text, "queued for the card's home:\n" + text)

        bulletins = os.path.join(game, "bulletins")
        circuit_txt = os.path.join(bulletins, "circuit.txt")
        check(os.path.exists(os.path.join(bulletins, "scores.txt")), "the local bulletins")
        check(os.path.exists(circuit_txt), "circuit.txt beside them")
        if os.path.exists(circuit_txt):
            with open(circuit_txt, encoding="utf-8") as f:
                rows = f.read().split("\n")
            check(any("The Bullet" in r and OTHER in r for r in rows)
                  and any("Circuit Rider" in r and HOME in r for r in rows),
                  "circuit.txt holds both boards' wrestlers:\n" + "\n".join(rows))
    finally:
        shutil.rmtree(game, ignore_errors=True)


def board(folder, address, link):
    """A game folder of its own in a circuit of two, the other board's files carried by hand."""
    subprocess.run([DOOR, "--reset", "--yes"], cwd=folder, capture_output=True, timeout=30,
                   check=True)
    for name in ("in", "out"):
        os.makedirs(os.path.join(folder, name))
    with open(os.path.join(folder, "circuit.cfg"), "w") as f:
        f.write(f"circuit = quill-league\naddress = {address}\ncoordinator = {address}\n"
                f"inbound = {folder}/in\nlink = {link} filebox {folder}/out\n")


def circuit(folder, command):
    done = subprocess.run([DOOR, command], cwd=folder, capture_output=True, timeout=30)
    check(done.returncode == 0, f"{command} in {folder}: " + done.stderr.decode(errors="replace"))


def carry(source, target):
    """A round of the mailer: source's bundle packed, carried to target's inbound, tossed."""
    circuit(source, "--circuit-pack")
    out = os.path.join(source, "out")
    for name in os.listdir(out):
        if not name.startswith("."):
            shutil.move(os.path.join(out, name), os.path.join(target, "in", name))
    circuit(target, "--circuit-toss")


def home_news():
    """The second scenario: FRED's wrestler at home on 21:1/202 is fought by JOE on 21:1/201;
    after a pack and a toss each way, FRED's news names the board, and both boards write the
    same circuit.txt."""
    far = tempfile.mkdtemp(prefix="tanglemat-far-")
    home = tempfile.mkdtemp(prefix="tanglemat-home-")
    try:
        board(far, "21:1/201", "21:1/202")
        board(home, "21:1/202", "21:1/201")
        s = Session(DOOR, "stdio", workdir=home, drop_text=door_sys(name="FRED"))
        try:
            create_wrestler(s, "Fred Fury", menu_key="3")
            s.wait_exit(10)
        finally:
            s.close()
        carry(home, far)

        s = Session(DOOR, "stdio", workdir=far, drop_text=door_sys(name="JOE"))
        try:
            create_wrestler(s, "Joe Jab", menu_key="4")
            step(s, "Back to the Main Menu", "1")
            s.expect("Circuit Wrestler You Wish to Wrestle :")
            fred = [line for line in s.screen().split("\n") if "Fred Fury" in line]
            check(len(fred) == 1 and "21:1/202" in fred[0], "Fred Fury in JOE's list", s)
            number = fred[0][1:fred[0].index("]")].strip() if fred else "1"
            s.send(number + "\r")
            play_to_the_end(s)
            s.send("3")
            s.wait_exit(10)
        finally:
            s.close()
        joe = record(far, 3)
        joe_won = int(joe[80:84].strip() or 0) == 1
        carry(far, home)
        fred = record(home, 3)
        check(fred[30:39] == b"Fred Fury" and int(fred[84 if joe_won else 80:][:4].strip() or 0)
              == 1, "the bout's result in Fred Fury's record at home")

        s = Session(DOOR, "stdio", workdir=home, drop_text=door_sys(name="FRED"))
        try:
            step(s, ") to Continue", "\r", seconds=15)
            step(s, ") to Continue", "\r")
            step(s, "Kick Some Major Butt", "\r")
            check(s.expect("While you were away") is not None, "FRED is told of the bout", s)
            news = [line for line in s.screen().split("\n") if "Joe Jab" in line]
            check(len(news) == 1 and "at 21:1/201" in news[0]
                  and ("you LOST" if joe_won else "you WON") in news[0],
                  "the news line names the board and the result", s)
            s.send("\r")
            step(s, "(Y/N)", "N")
            step(s, "MAIN MENU", "3")
            s.wait_exit(10)
        finally:
            s.close()

        carry(home, far)
        texts = []
        for folder in (far, home):
            circuit(folder, "--bulletins")
            with open(os.path.join(folder, "bulletins", "circuit.txt"), encoding="utf-8") as f:
                texts.append(f.read())
        check(texts[0] == texts[1] and "Fred Fury" in texts[0] and "Joe Jab" in texts[0],
              "both boards write the same circuit.txt:\n" + texts[0] + "\n" + texts[1])
    finally:
        shutil.rmtree(far, ignore_errors=True)
        shutil.rmtree(home, ignore_errors=True)


print(scenario("a hand-made card", hand_made_cards))
print(scenario("the news at home", home_news))
finish()
