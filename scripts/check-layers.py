#!/usr/bin/env python3
"""Reads the #include lines of the sources and fails on an include that points up a layer.

The layers: platform and serial < dropfiles < door < game; serial and dropfiles do not see each
other, and only the executable's game/main.cpp and the tools outside the layers (bench/,
tests/bench, tests/e2e, tests/fuzz, scripts/) may reach everything. A test in tests/<layer>/
is held to its layer; a support header in tests/ may reach what the layers its test sees see.
Every project include is written from the project root ("door/display.h"), never relative.

Also lists the include circles between units (a unit is x.h with x.cpp): --strict-circles
fails on any circle but the one of input, prompts, sysop_keys and chat, which is the
behaviour itself (a prompt inside a key inside an input).

The layers and what each sees are read from the top CMakeLists.txt (tanglemat_sees_<layer>),
the lists the build's include roots are made from.

Usage: scripts/check-layers.py [--root DIR] [--strict-circles]
"""

import argparse
import os
import re
import sys

SEES = {}  # layer -> the folders it may include from, as CMakeLists.txt gives them
TOOLS = ("bench/", "tests/bench/", "tests/e2e/", "tests/fuzz/", "scripts/")
ALLOWED_CIRCLES = [{"door/input", "door/prompts", "door/sysop_keys", "door/chat"}]
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def read_layers(root):
    with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as f:
        for layer, folders in re.findall(r"set\(tanglemat_sees_(\w+) ([^)]*)\)", f.read()):
            SEES[layer] = set(folders.split())
    if not SEES:
        sys.exit("check-layers: no tanglemat_sees_<layer> lists in CMakeLists.txt")


def sources(root):
    for top in list(SEES) + ["tests", "bench", "scripts"]:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = sorted(d for d in dirs if d != "corpus")
            for name in sorted(files):
                if name.endswith((".h", ".cpp")):
                    yield os.path.relpath(os.path.join(folder, name), root)


def includes(root, path):
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        for number, text in enumerate(f, 1):
            m = INCLUDE.match(text)
            if m:
                yield number, m.group(1), m.group(2)


def own_layer(path):
    """The layer a file is held to; None for the tools and main.cpp (free), "support" for the
    test support, whose layer is what it reaches."""
    if path == "game/main.cpp" or path.startswith(TOOLS):
        return None
    top = path.split("/")[0]
    if top in SEES:
        return top
    parts = path.split("/")
    if parts[0] == "tests" and len(parts) > 2 and parts[1] in SEES:
        return parts[1]
    return "support"


def through_support(layer):
    """What a test of layer may reach through the test support: what its layer sees, and what
    those layers see in turn (the game's tests drive a caller's line through the door's fixture,
    as the game reaches it only through the kit)."""
    seen = set(SEES[layer])
    for lower in SEES[layer]:
        seen |= SEES.get(lower, set())
    return seen


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", default=os.path.join(os.path.dirname(__file__), ".."))
    parser.add_argument("--strict-circles", action="store_true")
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    read_layers(root)

    files = list(sources(root))
    known = set(files)
    edges = {}  # path -> [(line, included path)]
    problems = []
    for path in files:
        edges[path] = []
        for number, kind, name in includes(root, path):
            top = name.split("/")[0]
            ours = top in SEES or top == "tests"
            if kind == "<":
                if ours:
                    problems.append(f"{path}:{number}: <{name}> is a project header: use quotes")
                continue
            if name not in known:
                problems.append(f'{path}:{number}: "{name}" is not a path from the project root')
                continue
            edges[path].append((number, name))

    # What each file reaches through the test support: the layers of the folders it includes
    # directly, and those its support headers reach.
    reach = {}

    def reached(path, stack=()):
        if path in reach:
            return reach[path]
        layers = set()
        for _, name in edges[path]:
            top = name.split("/")[0]
            if top in SEES:
                layers.add(top)
            elif name not in stack:
                layers |= reached(name, stack + (path,))
        reach[path] = layers
        return layers

    for path in files:
        layer = own_layer(path)
        if layer is None or layer == "support":
            continue
        for number, name in edges[path]:
            top = name.split("/")[0]
            if top in SEES:
                if top not in SEES[layer]:
                    problems.append(f'{path}:{number}: {layer} includes "{name}" of {top}')
            else:
                above = sorted(reached(name) - through_support(layer))
                if above:
                    problems.append(f'{path}:{number}: {layer} includes "{name}", which reaches '
                                    + ", ".join(above))

    circles = unit_circles(files, edges)
    allowed = lambda c: any(set(c) <= a for a in ALLOWED_CIRCLES)
    unexpected = [c for c in circles if not allowed(c)]
    for c in circles:
        label = "allowed circle" if allowed(c) else "include circle"
        print(f"{label}: " + " ".join(sorted(c)))
    if args.strict_circles:
        for c in unexpected:
            problems.append("include circle: " + " ".join(sorted(c)))

    for p in problems:
        print("LAYERS: " + p)
    if problems:
        return 1
    print(f"layers: {len(files)} files, no include points up a layer")
    return 0


def unit_circles(files, edges):
    """Strongly connected sets of two or more units of the layers (Tarjan)."""
    unit = lambda p: os.path.splitext(p)[0]
    graph = {}
    for path in files:
        if own_layer(path) not in SEES:
            continue
        graph.setdefault(unit(path), set())
        for _, name in edges[path]:
            if own_layer(name) in SEES and unit(name) != unit(path):
                graph[unit(path)].add(unit(name))
    index, low, on_stack, stack, result = {}, {}, set(), [], []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on_stack.add(v)
        for w in sorted(graph.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                result.append(group)

    sys.setrecursionlimit(10000)
    for v in sorted(graph):
        if v not in index:
            visit(v)
    return result


if __name__ == "__main__":
    sys.exit(main())
