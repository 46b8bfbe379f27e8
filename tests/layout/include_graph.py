#!/usr/bin/env python3
"""The include graph of runtime/ and app/, a header and its source counted as
one module: which folders each folder includes, and whether any folder
includes one at its own level or above, or any modules include each other
in a loop. Exits 1 when one of those is found.

usage: include_graph.py [<root>]   (default: the repository holding this file)
"""
import pathlib
import re
import sys

# Lower numbers first; a folder may include only folders with a lower number.
LEVELS = {"core": 0, "gui": 1, "image": 1, "drawing": 2, "screen": 3, "app": 4}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def module_of(root, path):
    rel = path.relative_to(root)
    if rel.parts[0] == "runtime":
        rel = rel.relative_to("runtime")
    return str(rel.with_suffix(""))


def graph(root):
    edges = {}
    for path in sorted([*root.glob("runtime/*/*.[hc]*"), *root.glob("app/*.[hc]*")]):
        if path.suffix not in (".h", ".cpp"):
            continue
        module = module_of(root, path)
        targets = edges.setdefault(module, set())
        for name in INCLUDE.findall(path.read_text(errors="replace")):
            # Includes are written from runtime/ ("core/heap.h"); app/ has none of its own.
            target = str(pathlib.PurePosixPath(name).with_suffix(""))
            if target != module and (root / "runtime" / name).exists():
                targets.add(target)
    return edges


def cycles(edges):
    """Every strongly connected group of more than one module (Tarjan)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on_stack.add(v)
        for w in sorted(edges.get(v, ())):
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
                found.append(sorted(group))

    for v in sorted(edges):
        if v not in index:
            visit(v)
    return found


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[2])
    edges = graph(root)
    folder = lambda m: m.split("/")[0]
    uses = {}
    for m, targets in edges.items():
        for t in targets:
            if folder(t) != folder(m):
                uses.setdefault(folder(m), {}).setdefault(folder(t), []).append(f"{m} -> {t}")
    faults = []
    for f in sorted(LEVELS, key=lambda f: (LEVELS[f], f)):
        below = uses.get(f, {})
        print(f"{f}: includes {', '.join(sorted(below)) or 'nothing outside itself'}")
        for g, pairs in sorted(below.items()):
            if LEVELS[g] >= LEVELS[f]:
                faults += [f"upward or sideways: {p}" for p in sorted(pairs)]
    faults += [f"include loop: {' <-> '.join(group)}" for group in cycles(edges)]
    for fault in faults:
        print(fault)
    print(f"{len(edges)} modules, {sum(map(len, edges.values()))} includes between them, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
