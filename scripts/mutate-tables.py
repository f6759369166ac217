#!/usr/bin/env python3
"""Mutation run over the move and object tables and the screens that show them: each number of
kMoveTable and kIllegalObjectTable, and each chance, damage and name of the creation screens'
rows and the match menu, is changed one at a time in a scratch copy of the tree; the game's
tests must fail for every change. Prints the changes no test caught and exits 1 if any.

Usage: scripts/mutate-tables.py [--source DIR]   (DIR: the tree to copy, default this one)
Takes a few minutes: one rebuild of game_tests per change.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile


def mutants(read):
    """(file, old line, new line, label) for every change."""
    out = []
    records = read("game/wrestler_record.cpp")
    for line in records.splitlines():
        m = re.match(r'(\s*\{"([^"]+)", (?:"[^"]+", )?)(\d+), (\d+)\},$', line)
        if not m or not m.group(2):
            continue
        head, name, hit, damage = m.group(1), m.group(2), int(m.group(3)), int(m.group(4))
        table = "object" if line.count('"') == 4 else "move"
        # A threshold of 11 (no draw) only changes by going down.
        for new_hit in sorted({hit - 1, hit + 1} - {12}):
            out.append(("game/wrestler_record.cpp", line, f"{head}{new_hit}, {damage}}},",
                        f"{table} {name}: threshold {hit} -> {new_hit}"))
        out.append(("game/wrestler_record.cpp", line, f"{head}{hit}, {damage + 1}}},",
                    f"{table} {name}: damage {damage} -> {damage + 1}"))

    creation = read("game/creation.cpp")
    for line in creation.splitlines():
        m = re.match(r'(\s*" \[\^\d+\^\] )(\S+(?: \S+)*)( +)(\d+)%( +)(\d+)",$', line)
        if not m:
            continue
        head, name, gap1, pct, gap2, dmg = m.groups()
        out.append(("game/creation.cpp", line, f'{head}{name}{gap1}{int(pct) % 100 + 10:>{len(pct)}}%{gap2}{dmg}",',
                    f"creation row {name}: {pct}%"))
        out.append(("game/creation.cpp", line, f'{head}{name}{gap1}{pct}%{gap2}{int(dmg) + 1}",',
                    f"creation row {name}: damage {dmg}"))
        out.append(("game/creation.cpp", line, f'{head}{name}x{gap1[1:]}{pct}%{gap2}{dmg}",',
                    f"creation row {name}: name"))

    match = read("game/match.cpp")
    for line in match.splitlines():
        if not re.match(r'\s*" \[\}\d+\}\] `', line):
            continue
        for name in re.findall(r"`([^`]+)`", line):
            out.append(("game/match.cpp", line, line.replace(f"`{name}`", f"`{name}s`", 1),
                        f"menu {name}"))
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", default=os.path.join(os.path.dirname(__file__), ".."))
    args = parser.parse_args()
    source = os.path.abspath(args.source)
    work = tempfile.mkdtemp(prefix="tanglemat-mutants-")
    try:
        tree = os.path.join(work, "tree")
        shutil.copytree(source, tree, symlinks=True,
                        ignore=shutil.ignore_patterns("build*", ".git", "play"))
        build = os.path.join(work, "build")
        subprocess.run(["cmake", "-S", tree, "-B", build, "-DCMAKE_BUILD_TYPE=Debug"],
                       check=True, stdout=subprocess.DEVNULL)

        def read(path):
            with open(os.path.join(tree, path), encoding="latin-1") as f:
                return f.read()

        def write(path, text):
            with open(os.path.join(tree, path), "w", encoding="latin-1") as f:
                f.write(text)

        def tests_pass():
            built = subprocess.run(["cmake", "--build", build, "-j", str(os.cpu_count() or 4),
                                    "--target", "game_tests"],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if built.returncode != 0:
                return False
            run = subprocess.run([os.path.join(build, "tests", "game_tests"), "--gtest_brief=1"],
                                 cwd=build, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            return run.returncode == 0

        if not tests_pass():
            print("the game's tests fail before any change")
            return 2
        survivors = []
        changes = mutants(read)
        for path, old, new, label in changes:
            original = read(path)
            assert original.count(old) == 1, (path, old)
            write(path, original.replace(old, new))
            if tests_pass():
                survivors.append(label)
                print("not caught: " + label)
            write(path, original)
        print(f"{len(changes) - len(survivors)} of {len(changes)} changes caught by the tests")
        return 1 if survivors else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
