#!/usr/bin/env python3
"""Lists the include cycles among the door's units, read from the sources' #include lines.

A unit is a header and its .cpp together (door/display.h and door/display.cpp); unit A uses B
when a file of A includes a header of B. Every group of units that reach each other is printed
on a line of its own. The one group the door keeps on purpose (a prompt inside a sysop key
inside an input) is printed as allowed; any other group makes the exit status 1.

Usage: scripts/include-cycles.py [--strict] [source root, default: the repository]
  --strict  the allowed group fails too
"""
import os
import re
import sys

FOLDERS = ("platform", "serial", "dropfiles", "door", "game")
# The input loop runs the sysop's keys, which run the chat and its prompts, which read input.
ALLOWED = {frozenset({"door/input", "door/prompts", "door/sysop_keys", "door/chat"})}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def units(root):
    """Maps each unit to the set of units it includes."""
    uses = {}
    for folder in FOLDERS:
        base = os.path.join(root, folder)
        if not os.path.isdir(base):
            continue
        for name in sorted(os.listdir(base)):
            stem, ext = os.path.splitext(name)
            if ext not in (".h", ".cpp"):
                continue
            unit = folder + "/" + stem
            uses.setdefault(unit, set())
            with open(os.path.join(base, name), encoding="utf-8", errors="replace") as source:
                for line in source:
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    target = os.path.splitext(match.group(1))[0]
                    if target != unit and target.split("/")[0] in FOLDERS:
                        uses[unit].add(target)
    return uses


def groups(uses):
    """Strongly connected groups of more than one unit (Tarjan), each sorted."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []
    counter = [0]

    def visit(unit):
        index[unit] = low[unit] = counter[0]
        counter[0] += 1
        stack.append(unit)
        on_stack.add(unit)
        for other in sorted(uses.get(unit, ())):
            if other not in index:
                visit(other)
                low[unit] = min(low[unit], low[other])
            elif other in on_stack:
                low[unit] = min(low[unit], index[other])
        if low[unit] == index[unit]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == unit:
                    break
            if len(group) > 1:
                found.append(sorted(group))

    sys.setrecursionlimit(10000)
    for unit in sorted(uses):
        if unit not in index:
            visit(unit)
    return sorted(found)


def main(argv):
    strict = "--strict" in argv
    args = [a for a in argv if a != "--strict"]
    root = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    status = 0
    for group in groups(units(root)):
        allowed = not strict and frozenset(group) in ALLOWED
        print(("allowed: " if allowed else "cycle:   ") + " ".join(group))
        if not allowed:
            status = 1
    if status == 0:
        print("no include cycles outside the allowed group")
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
