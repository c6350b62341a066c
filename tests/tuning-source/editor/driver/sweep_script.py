#!/usr/bin/env python3
"""Writes the editor sweep's driver script from a --dump-tree of the built layout.

sweep_script.py TREE [TRANSCRIPT] > SCRIPT

Every control tag gets 1 then 0 through valueChanged; every entry of every menu
in the tree is chosen once (its value set to the entry's index). With the
transcript of a first run of the same script, each popup that a line opened is
opened again once per entry, answered with that entry, and every line is a
whole gesture (begin, value, end) as a control's click or drag sends it.
Dialogs stay unanswered: the driver cancels them.
"""
import re
import sys

tree = open(sys.argv[1]).read().splitlines()
tags, menus = [], []
for line in tree:
    m = re.search(r" tag=(\d+)", line)
    if not m:
        continue
    tag = int(m.group(1))
    if tag not in tags:
        tags.append(tag)
    e = re.search(r" entries=(\d+)", line)
    if e and int(e.group(1)) > 0 and tag not in menus:
        menus.append(tag)


def usable(entries):
    """Indexes of the entries a user can choose: no separators, disabled entries or sub-menu heads."""
    out = []
    for i, text in enumerate(entries.split("|")):
        if text == "-" or text.startswith("(x)") or text.endswith(">"):
            continue
        out.append(i)
    return out


# From a first run: the popups each script line opened, and the menus' entries.
popups, entries = {}, {}
if len(sys.argv) > 2:
    line_of = None
    for t in open(sys.argv[2]).read().splitlines():
        if t.startswith("> "):
            line_of = t[2:].removesuffix(" gesture")
            continue
        m = re.match(r'popup (-?\d+) "(.*)"$', t)
        if m and line_of:
            popups.setdefault(line_of, []).append(usable(m.group(2)))
        m = re.match(r'menu (\d+) "(.*)"$', t)
        if m:
            entries[int(m.group(1))] = usable(m.group(2))

# The second run sends each value as a gesture.
suffix = " gesture" if len(sys.argv) > 2 else ""
out = []
for tag in menus:
    out.append(f"print menu {tag}")
for tag in tags:
    for value in (1, 0):
        line = f"tag {tag} {value}"
        out.append(line + suffix)
        # A popup this line opens: once per entry, each time answered with it.
        for choices in popups.get(line, []):
            for i in choices:
                out.append(f"menu {i}")
                out.append(line + suffix)
for tag in menus:
    for i in entries.get(tag, []):
        out.append(f"tag {tag} {i}{suffix}")
out.append("drain")
print("\n".join(out))
