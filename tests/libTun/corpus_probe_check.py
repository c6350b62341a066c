#!/usr/bin/env python3
"""Runs sorvane-probe read-scl / read-kbm on a folder of Scala files and checks
what it prints against this script's own reading of the files.

    corpus_probe_check.py corpus          the public corpus (exit 77 when absent)
    corpus_probe_check.py fixtures DIR    our own fixture files
"""
import math
import os
import re
import subprocess
import sys

CORPUS = os.path.join(os.environ.get("SORVANE_TEST_DATA_DIR", ""), "scala-tuning-library")
SKIP = 77

# Files of bad/ that fail: the reader's message on stderr, exit 1.
CORPUS_BAD = {
    "badnote.scl": ("read-scl", "Line 11: Pitch value is not a number."),
    "extraline.scl": ("read-scl", "Line 23: End of file expected, but further data found."),
    "garbage-key.kbm": ("read-kbm", 'Line 25: Mapping entry is neither a number nor "x".'),
    "empty-bad.kbm": ("read-kbm", "Line 14: Premature end of file."),
}
FIXTURE_BAD = {
    "badnote.scl": ("read-scl", "Line 7: Pitch value is not a number."),
    "blanknote.scl": ("read-scl", "Line 9: Less tuning entries found than expected."),
    "extraline.scl": ("read-scl", "Line 11: End of file expected, but further data found."),
    "garbage-key.kbm": ("read-kbm", 'Line 13: Mapping entry is neither a number nor "x".'),
    "premature-end.kbm": ("read-kbm", "Line 6: Premature end of file."),
}
PROBE = os.path.join(os.environ["SORVANE_BINARY_DIR"], "tools", "sorvane-probe", "sorvane-probe")


def data_lines(path):
    text = open(path, "rb").read().decode("utf-8", "replace").replace("\r\n", "\n").replace("\r", "\n")
    return [l.strip() for l in text.split("\n") if not l.strip().startswith("!")]


def scl_cents(path):
    """Pitches of a .scl file in cents, by the Scala file rules."""
    lines = data_lines(path)
    lines = lines[1:]  # the description, blank or not
    lines = [l for l in lines if l]
    count = int(lines[0].split()[0])
    out = []
    for l in lines[1:count + 1]:
        tok = l.split()[0]
        if "." in tok:
            out.append(float(tok))
        else:
            num, _, den = tok.partition("/")
            out.append(1200 * math.log2(int(num) / int(den or 1)))
    return count, out


def kbm_values(path):
    lines = [l for l in data_lines(path) if l]
    header = [float(v.split()[0]) if i == 5 else int(v.split()[0]) for i, v in enumerate(lines[:7])]
    entries = [None if l[0] in "xX" else int(l.split()[0]) for l in lines[7:7 + header[0]]]
    entries += [None] * (header[0] - len(entries))
    return header, entries


def probe(cmd, path):
    r = subprocess.run([PROBE, cmd, path], capture_output=True, text=True)
    return r.returncode, r.stdout, r.stderr


def fail(msg):
    sys.exit(msg)


def check_folder(folder, bad, min_checked):
    checked = 0
    for root, _, files in os.walk(folder):
        if os.path.basename(root) == "bad":
            continue
        for f in sorted(files):
            path = os.path.join(root, f)
            if f.endswith(".scl"):
                rc, out, err = probe("read-scl", path)
                if rc != 0:
                    fail(f"{f}: {err}")
                count, cents = scl_cents(path)
                lines = out.splitlines()
                if lines[1] != f"notes {count}":
                    fail(f"{f}: {lines[1]}")
                for k, line in enumerate(lines[2:], 1):
                    m = re.fullmatch(r"(\d+) (\S+) cents|(\d+) (\S+)/(\S+)", line)
                    got = float(m.group(2)) if m.group(1) else 1200 * math.log2(float(m.group(4)) / float(m.group(5)))
                    if abs(got - cents[k - 1]) > 1e-9:
                        fail(f"{f}: pitch {k}: {got} != {cents[k - 1]}")
                checked += 1
            elif f.endswith(".kbm"):
                rc, out, err = probe("read-kbm", path)
                if rc != 0:
                    fail(f"{f}: {err}")
                header, entries = kbm_values(path)
                got = dict(l.rsplit(" ", 1) for l in out.splitlines() if not l.startswith("entry "))
                names = ["map size", "first note", "last note", "middle note", "reference note",
                         "reference frequency", "octave degree"]
                for name, want in zip(names, header):
                    if float(got[name]) != want:
                        fail(f"{f}: {name} {got[name]} != {want}")
                maps = [l.split()[2] for l in out.splitlines() if l.startswith("entry ")]
                want = ["x" if e is None else str(e) for e in entries]
                if maps != want:
                    fail(f"{f}: mapping {maps} != {want}")
                checked += 1
    if checked < min_checked:
        fail(f"only {checked} files checked")

    for f, (cmd, msg) in bad.items():
        rc, out, err = probe(cmd, os.path.join(folder, "bad", f))
        if rc != 1 or err.strip() != msg or out:
            fail(f"bad/{f}: rc {rc}, stderr {err!r}")
    rc, _, err = probe("read-tun", os.path.join(folder, "no-such-file.tun"))
    if rc != 1 or err.strip() != "Error opening the file.":
        fail(f"missing file: {rc} {err!r}")
    print(f"{checked} files of {folder} agree")


def main():
    if sys.argv[1:2] == ["fixtures"] and len(sys.argv) == 3:
        check_folder(sys.argv[2], FIXTURE_BAD, 8)
    elif sys.argv[1:] == ["corpus"]:
        if not os.path.isdir(CORPUS):
            print(f"public Scala corpus not found at {CORPUS}: skipped")
            sys.exit(SKIP)
        check_folder(CORPUS, CORPUS_BAD, 40)
    else:
        sys.exit("usage: corpus_probe_check.py corpus | fixtures DIR")


if __name__ == "__main__":
    main()
