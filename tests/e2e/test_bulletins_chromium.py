#!/usr/bin/python3
"""The web bulletins as a browser shows them: tanglemat --bulletins in a game folder of 30
wrestlers (accented names among them, stored in CP437), then each page opened from a file://
URL by Debian's chromium, headless, and its rendered document read back: the board's name in
the title, every wrestler, in the board's order, the accented names as their characters.
Nothing listens on a port. Skips (77) only when chromium is missing or cannot start here.
Usage: test_bulletins_chromium <tanglemat> [<build dir>]"""

import html.parser
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import check, finish  # noqa: E402

DOOR = os.path.abspath(sys.argv[1])



def counter(n):
    """A counter field as the door stores it: " 7", "-3", blank-padded to 4."""
    return (f" {n}" if n >= 0 else str(n)).ljust(4).encode()


class Text(html.parser.HTMLParser):
    """The title and the table's rows of a rendered document, cell by cell."""

    def __init__(self):
        super().__init__()
        self.title, self.rows, self.paragraphs = "", [], []
        self.where = []

    def handle_starttag(self, tag, attrs):
        self.where.append(tag)
        if tag == "tr":
            self.rows.append([])
        if tag in ("td", "th"):
            self.rows[-1].append("")
        if tag == "p":
            self.paragraphs.append("")

    def handle_endtag(self, tag):
        while self.where and self.where.pop() != tag:
            pass

    def handle_data(self, data):
        if "title" in self.where:
            self.title += data
        elif "td" in self.where or "th" in self.where:
            self.rows[-1][-1] += data
        elif "p" in self.where:
            self.paragraphs[-1] += data


browser = shutil.which("chromium")
if browser is None:
    print("SKIP: chromium is not installed (scripts/install-deps.sh test installs it)")
    sys.exit(77)

work = tempfile.mkdtemp(prefix="tanglemat-web-")
try:
    game = os.path.join(work, "game")
    os.mkdir(game)
    done = subprocess.run([DOOR, "--reset", "--yes"], cwd=game, capture_output=True, timeout=30)
    check(done.returncode == 0, f"--reset made player.dat: {done.stderr!r}")
    with open(os.path.join(game, "tanglemat.conf"), "w") as f:
        f.write("bbs-name = Night Owl BBS\n")
    players = os.path.join(game, "player.dat")
    template = bytearray(open(players, "rb").read()[:180])
    # Distinct scores, so the board's order is the scores' order whatever its sort.
    names = [f"Wrestler {k}".encode() for k in range(1, 27)]
    names += ["José Mañana".encode("cp437"), "Zoë & <Ünal>".encode("cp437"),
              "Ça Va Ñoño".encode("cp437"), b'"Quoted" Kid']
    scores = [((k * 17) % 31) - 15 for k in range(len(names))]
    records = bytearray()
    for k, (name, score) in enumerate(zip(names, scores)):
        r = bytearray(template)
        r[0:30] = f"OWNER {k}".encode().ljust(30)
        r[30:80] = name.ljust(50)
        r[80:84] = counter(max(score, 0))
        r[84:88] = counter(max(-score, 0))
        r[88:92] = counter(score)
        records += r
    with open(players, "wb") as f:
        f.write(records)
    done = subprocess.run([DOOR, "--bulletins"], cwd=game, capture_output=True, timeout=60)
    check(done.returncode == 0, f"--bulletins: {done.returncode} {done.stderr!r}")

    profile = os.path.join(work, "profile")
    env = dict(os.environ, HOME=work)

    def rendered(page):
        """The document chromium renders from the page's file:// URL."""
        url = "file://" + os.path.join(game, "bulletins", page)
        args = [browser, "--headless", "--disable-gpu", "--no-first-run",
                "--no-default-browser-check", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--disable-extensions",
                f"--user-data-dir={profile}", "--dump-dom", url]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")  # chromium's sandbox refuses root
        try:
            got = subprocess.run(args, capture_output=True, timeout=60, env=env)
        except subprocess.TimeoutExpired:
            return None, "timed out"
        return got.stdout.decode("utf-8"), got.stderr.decode("utf-8", "replace")

    dom, why = rendered("scores.html")
    if not dom or "<html" not in dom:
        print(f"SKIP: chromium cannot render here: {why[-400:]}")
        sys.exit(77)

    shown = [n.decode("cp437") for n in names]
    text = Text()
    text.feed(dom)
    check(text.title == "Night Owl BBS: Quillmoor's Tanglemat, Scores",
          f"the board's name in the title: {text.title!r}")
    rows = [r for r in text.rows[1:]]
    by_score = [shown[k] for k in sorted(range(len(names)), key=lambda k: -scores[k])]
    check([r[0] for r in rows] == by_score, f"every wrestler, highest score first: {rows}")
    check(all(r[1].strip() == str(scores[shown.index(r[0])]) for r in rows if r[0] in shown),
          "each with his score")
    for name in ("José Mañana", "Zoë & <Ünal>", "Ça Va Ñoño", '"Quoted" Kid'):
        check(name in [r[0] for r in rows], f"{name!r} rendered as its characters")

    dom, why = rendered("winloss.html")
    text = Text()
    text.feed(dom or "")
    check(text.title == "Night Owl BBS: Quillmoor's Tanglemat, Wins and losses",
          f"the wins and losses page's title: {text.title!r}")
    check([r[0] for r in text.rows[1:]] == shown, "the wins and losses in file order")
    check([[r[1].strip(), r[2].strip()] for r in text.rows[1:]] ==
          [[str(max(s, 0)), str(max(-s, 0))] for s in scores], "with their wins and losses")

    dom, why = rendered("bouts.html")
    text = Text()
    text.feed(dom or "")
    check(text.paragraphs == ["No bouts yet."], f"no bouts yet: {text.paragraphs}")
finally:
    shutil.rmtree(work, ignore_errors=True)

finish()
print("ok: the web bulletins as chromium renders them")
