#!/usr/bin/env python3
"""Checks the kit's rooms: every #include "room/..." in src/ points to the file's own room or to a
lower one, every included file exists, no two files include each other (directly or through
others), and none uses the old paths that compat/gfx/ forwards for users.

Usage: scripts/layers.py [ROOT]   (ROOT defaults to the checkout this script lies in)
Prints each fault and exits 1 when there is one."""

import os
import re
import sys

# The rooms from the bottom up. A room includes from rooms of a lower rank only; rooms of the same
# rank know nothing of each other.
RANKS = {
    "sdl": 0, "math": 0, "text": 0,
    "draw": 1, "audio": 1,
    "image": 2,
    "screen": 3,
    "system": 4,
    "app": 5,
}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(
        os.path.abspath(__file__)))
    src = os.path.join(root, "src")
    faults = []
    edges = {}
    for room in sorted(os.listdir(src)):
        folder = os.path.join(src, room)
        if not os.path.isdir(folder):
            continue
        if room not in RANKS:
            faults.append(f"src/{room}: a room without a rank in scripts/layers.py")
            continue
        for name in sorted(os.listdir(folder)):
            path = f"{room}/{name}"
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                text = f.read()
            edges[path] = []
            for target in INCLUDE.findall(text):
                to_room = target.split("/")[0]
                if to_room == "gfx":
                    faults.append(f"src/{path}: includes the old path \"{target}\"")
                    continue
                if to_room not in RANKS or "/" not in target:
                    faults.append(f"src/{path}: includes \"{target}\", which is in no room")
                    continue
                if not os.path.isfile(os.path.join(src, target)):
                    faults.append(f"src/{path}: includes \"{target}\", which does not exist")
                if to_room != room and RANKS[to_room] >= RANKS[room]:
                    faults.append(f"src/{path}: includes \"{target}\" from a room that is not lower")
                edges[path].append(target)
    # A cycle of includes, found by a depth-first walk.
    state = {}

    def walk(node, trail):
        state[node] = "open"
        for nxt in edges.get(node, []):
            if state.get(nxt) == "open":
                cycle = trail[trail.index(nxt):] + [nxt]
                faults.append("an include cycle: " + " -> ".join(cycle))
            elif nxt not in state:
                walk(nxt, trail + [nxt])
        state[node] = "done"

    for node in sorted(edges):
        if node not in state:
            walk(node, [node])
    for fault in faults:
        print(fault)
    if not faults:
        print(f"{len(edges)} files in {len(set(p.split('/')[0] for p in edges))} rooms: "
              "every include points down or within its room, no cycle")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
