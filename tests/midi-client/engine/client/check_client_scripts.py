#!/usr/bin/env python3
"""Runs every *.script of this folder through `sorvane-probe client`, compares
the output with SCRIPT.expected and checks it: offsets never decrease, and in
Poly and MPE ("# check: poly") no channel carries two sounding notes, a stolen
note's note-off precedes the new bend, and after controller 123 no note is on.
With --update the expected files are rewritten."""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def run(probe, script):
    args = []
    check = "any"
    with open(script) as f:
        for line in f:
            if line.startswith("# args:"):
                args = line.split(":", 1)[1].split()
            if line.startswith("# check:"):
                check = line.split(":", 1)[1].strip()
    out = subprocess.run([probe, "client", script] + args, capture_output=True, text=True, timeout=60)
    if out.returncode != 0:
        raise RuntimeError("%s: probe failed: %s" % (script, out.stderr))
    return out.stdout, check


def check_output(text, check):
    problems = []
    sounding = {}  # channel -> set of keys
    last_offset = -1
    centred = {}  # offset -> channels bent to 8192 there
    for n, line in enumerate(text.splitlines(), 1):
        body = line.split("#")[0].split()
        offset = int(body[0])
        data = [int(b, 16) for b in body[1:]]
        if offset < last_offset:
            problems.append("line %d: offset goes back" % n)
        last_offset = offset
        status = data[0]
        kind, ch = status & 0xF0, status & 0x0F
        notes = sounding.setdefault(ch, set())
        if kind == 0x90 and data[2] > 0:
            if check.startswith("poly") and notes:
                problems.append("line %d: channel %d already sounds %s" % (n, ch + 1, sorted(notes)))
            notes.add(data[1])
        elif kind == 0x80 or (kind == 0x90 and data[2] == 0):
            notes.discard(data[1])
        elif kind == 0xB0 and data[1] == 123:
            if notes:
                problems.append("line %d: notes %s still on at all-notes-off" % (n, sorted(notes)))
        elif kind == 0xE0 and data[1:] == [0x00, 0x40]:
            at = centred.setdefault(offset, set())
            at.add(ch)
            # A reset centres all 16 channels after ending every note.
            if len(at) == 16 and any(sounding.values()) and "panic0" not in check:
                problems.append("line %d: notes still on at a reset" % n)
        if kind == 0xE0 and check.startswith("poly") and notes and n < len(text.splitlines()):
            nxt = text.splitlines()[n].split("#")[0].split()
            # A bend on a sounding channel that starts a new note means a missing note-off.
            if len(nxt) > 1 and int(nxt[1], 16) == (0x90 | ch):
                problems.append("line %d: new note bent on channel %d before its old note ended" % (n, ch + 1))
    return problems


def main():
    probe = sys.argv[1]
    update = "--update" in sys.argv
    failed = False
    for name in sorted(os.listdir(HERE)):
        if not name.endswith(".script"):
            continue
        script = os.path.join(HERE, name)
        text, check = run(probe, script)
        expected_path = script[:-len(".script")] + ".expected"
        if update:
            with open(expected_path, "w") as f:
                f.write(text)
        with open(expected_path) as f:
            expected = f.read()
        if text != expected:
            failed = True
            print("%s: output differs from %s" % (name, os.path.basename(expected_path)))
            print(text)
        for p in check_output(text, check):
            failed = True
            print("%s: %s" % (name, p))
    print("FAILED" if failed else "ok")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
