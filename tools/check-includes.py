#!/usr/bin/env python3
"""Fails when the folders of a source tree include each other in a circle.

Every quoted include whose first part names a folder of the tree ("core/globals.h") is an edge
from the including file's folder to that folder. The folders must form layers: a folder may
include from lower folders and from itself, never from one that includes it back, directly or
through others. On a circle the script names every include that closes it and exits 1.

    python3 tools/check-includes.py [TREE]   # TREE defaults to src/ of this repository
"""

import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]+"([^"]+)"', re.MULTILINE)
SOURCE_ENDINGS = (".h", ".hpp", ".cpp", ".cc")


def folder_edges(tree):
    """Maps (from folder, to folder) to the includes that make the edge, as "file:line"."""
    folders = {name for name in os.listdir(tree) if os.path.isdir(os.path.join(tree, name))}
    edges = {}
    for top in sorted(folders):
        for dirpath, _, files in os.walk(os.path.join(tree, top)):
            for name in sorted(files):
                if not name.endswith(SOURCE_ENDINGS):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for match in INCLUDE.finditer(text):
                    parts = match.group(1).split("/")
                    target = parts[0]
                    if len(parts) > 1 and target in folders and target != top:
                        line = text.count("\n", 0, match.start()) + 1
                        where = f"{os.path.relpath(path, tree)}:{line}: {match.group(1)}"
                        edges.setdefault((top, target), []).append(where)
    return folders, edges


def circles(folders, edges):
    """The strongly connected groups of two or more folders (Tarjan), each sorted."""
    graph = {folder: sorted(b for a, b in edges if a == folder) for folder in folders}
    index, low, stack, on_stack, groups = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for nxt in graph[node]:
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            group = []
            while True:
                top = stack.pop()
                on_stack.discard(top)
                group.append(top)
                if top == node:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for folder in sorted(folders):
        if folder not in index:
            visit(folder)
    return sorted(groups)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("tree", nargs="?", default=os.path.join(here, "..", "src"))
    tree = parser.parse_args().tree
    folders, edges = folder_edges(tree)
    found = circles(folders, edges)
    for group in found:
        print(f"include circle between folders: {', '.join(group)}")
        for (a, b), places in sorted(edges.items()):
            if a in group and b in group:
                for place in places:
                    print(f"  {a} -> {b}  {place}")
    if found:
        return 1
    print(f"no include circle between the {len(folders)} folders of {os.path.normpath(tree)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
