#!/usr/bin/env python3
"""sorvane-probe mts against the reference builder over a table of settings and
tunings, byte for byte; --syx files against the reference dumps; mts-read round
trips. Usage: check_tuning_messages.py PROBE"""

import itertools
import math
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mts_reference as ref  # noqa: E402

PROBE = sys.argv[1]
NAME = "R\u00e9\u266d mineur"


def edo(n):
    return [440.0 * 2.0 ** ((k - 69) / n) for k in range(128)]


def shifted(semitones):
    return [ref.tet(k) * 2.0 ** (semitones / 12.0) for k in range(128)]


def edges():
    hz = edo(12)
    hz[60] = 440.0 * 2.0 ** ((60.99999 - 69) / 12.0)  # rounds up to 3D 00 00
    hz[61] = ref.tet(61) * 2.0 ** (-100.4 / 1200.0)     # 2-byte scale/octave 00 00
    hz[62] = ref.tet(62) * 2.0 ** (100.4 / 1200.0)      # 2-byte scale/octave 7F 7F
    hz[127] = 440.0 * 2.0 ** ((135 - 69) / 12.0)        # 7F 7F 7E
    return hz


def holes():
    hz = edo(19)
    for k in range(0, 128, 5):
        hz[k] = float("nan")
    for k in range(2, 128, 7):
        hz[k] = 0.0
    hz[3] = float("inf")
    hz[4] = -12.0
    return hz


TUNINGS = {
    "12-TET": edo(12),
    "19-EDO": edo(19),
    "31-EDO": edo(31),
    "+50c key 60": [ref.tet(k) * (2.0 ** (50 / 1200.0) if k == 60 else 1.0) for k in range(128)],
    "above 127": shifted(7.5),
    "below 0": shifted(-5.3),
    "nan and 0": holes(),
    "edges": edges(),
}

failures = 0
checked = 0
tmp = tempfile.mkdtemp(prefix="sorvane-mts-")


def write_tuning(name, hz):
    path = os.path.join(tmp, name.replace(" ", "_").replace("+", "p") + ".txt")
    with open(path, "w") as f:
        for v in hz:
            f.write(repr(v) + "\n")
    return path


FILES = {name: write_tuning(name, hz) for name, hz in TUNINGS.items()}


# One probe process answers every request (a process per request costs
# minutes under the sanitizers).
BATCH = subprocess.Popen([PROBE, "mts-batch"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)


def probe(args):
    if args[0] != "mts-read":
        args = ["mts"] + args
    if any("\t" in a or "\n" in a for a in args):
        raise RuntimeError("a request argument holds a tab or a newline")
    BATCH.stdin.write("\t".join(args) + "\n")
    BATCH.stdin.flush()
    lines = []
    while True:
        line = BATCH.stdout.readline()
        if not line:
            raise RuntimeError("probe ended during %s" % " ".join(args))
        if line == "== end\n":
            return "".join(lines)
        if line.startswith("== error: "):
            raise RuntimeError("probe %s failed: %s" % (" ".join(args), line[10:].strip()))
        lines.append(line)


def parse(out):
    return [[int(b, 16) for b in line.split()] for line in out.splitlines() if line.strip()]


def fail(msg):
    global failures
    failures += 1
    if failures <= 20:
        print("FAIL:", msg)


def check(label, args, want):
    global checked
    checked += 1
    got = parse(probe(args))
    if got != want:
        detail = ""
        if len(got) != len(want):
            detail = "%d messages, want %d" % (len(got), len(want))
        else:
            for i, (g, w) in enumerate(zip(got, want)):
                if g != w:
                    j = next((j for j in range(min(len(g), len(w))) if g[j] != w[j]), min(len(g), len(w)))
                    detail = "message %d byte %d: %s, want %s (lengths %d, %d)" % (
                        i, j, g[j:j + 4], w[j:j + 4], len(g), len(w))
                    break
        fail("%s: %s" % (label, detail))
    for m in got:
        if m[0] != 0xF0 or m[-1] != 0xF7 or any(b >= 0x80 for b in m[1:-1]):
            fail("%s: a byte between F0 and F7 is 0x80 or above" % label)
    return got


def settings_args(s):
    args = ["--device", str(s.device), "--bank", str(s.bank), "--program", str(s.program),
            "--realtime", "1" if s.realtime else "0", "--bytes", "2" if s.two_byte else "1",
            "--limit", str(s.limit), "--checksum", "7f" if s.fixed_checksum else "calc",
            "--chan-lo", str(s.chan_lo), "--chan-hi", str(s.chan_hi),
            "--model", "mw1" if s.model else "wave", "--name", s.name]
    return args + (["--tet"] if s.tet else [])


def rows():
    for tuning in TUNINGS:
        for bank, rt, cs, dev in itertools.product((0, 5), (False, True), (False, True), (1, 128)):
            yield tuning, "bulk", ref.Settings(bank=bank, realtime=rt, fixed_checksum=cs, device=dev, name=NAME)
        for bank, rt, limit in itertools.product((0, 5), (False, True), (1, 37, 127)):
            yield tuning, "single", ref.Settings(bank=bank, realtime=rt, limit=limit, program=9)
        for bank, two, cs in itertools.product((0, 5), (False, True), (False, True)):
            yield tuning, "scale-oct", ref.Settings(bank=bank, two_byte=two, fixed_checksum=cs, name=NAME, program=4)
        for rt, two, (lo, hi) in itertools.product((False, True), (False, True), ((0, 15), (16, 15), (3, 9), (14, 15))):
            yield tuning, "scale-oct-ext", ref.Settings(realtime=rt, two_byte=two, chan_lo=lo, chan_hi=hi)
        for model, prog in itertools.product((0, 1), (0, 2, 10)):
            yield tuning, "waldorf", ref.Settings(model=model, program=prog, device=17)
        yield tuning, "bulk+single", ref.Settings(bank=5, name="x")
    for kind in ("bulk", "single", "scale-oct", "scale-oct-ext", "waldorf"):
        yield "31-EDO", kind, ref.Settings(tet=True, name=NAME, limit=37)


for tuning, kind, s in rows():
    hz = TUNINGS[tuning]
    label = "%s %s %s" % (tuning, kind, " ".join(settings_args(s)))
    check(label, [FILES[tuning], "--kind", kind] + settings_args(s), ref.dump(hz, s, kind))

for tuning, hz in TUNINGS.items():
    s = ref.Settings(program=6, device=3)
    want = [ref.waldorf_key(hz, s, k, p) for k in range(128) for p in (0, 1)]
    check(tuning + " waldorf-key", [FILES[tuning], "--kind", "waldorf-key"] + settings_args(s), want)
    for ch, tet_flag in ((0, False), (9, False), (15, True)):
        want = [ref.fb01_note(hz, k, ch, 100, tet_flag) for k in range(128)]
        check("%s fb01 ch %d" % (tuning, ch),
              [FILES[tuning], "--kind", "fb01", "--channel", str(ch), "--velocity", "100"] + (["--tet"] if tet_flag else []),
              want)

# The cases worked out by hand.
hand = [
    ("12-TET bulk", ["12-TET", "bulk", "--name", "12-TET"], lambda m: len(m) == 1 and len(m[0]) == 408 and m[0][:6] == [0xF0, 0x7E, 0x00, 0x08, 0x01, 0x00]
     and bytes(m[0][6:22]) == b"12-TET" + bytes(10) and m[0][22:28] == [0, 0, 0, 1, 0, 0]),
    ("rounds up", ["edges", "bulk"], lambda m: m[0][22 + 3 * 60:25 + 3 * 60] == [0x3D, 0, 0]),
    ("above 127", ["edges", "bulk"], lambda m: m[0][22 + 3 * 127:25 + 3 * 127] == [0x7F, 0x7F, 0x7E]),
    ("2-byte ends", ["edges", "scale-oct", "--bytes", "2"], lambda m: m[0][25:29] == [0x00, 0x00, 0x7F, 0x7F] and m[0][31:33] == [0x40, 0x00]),
    ("three singles", ["19-EDO", "single", "--mask", "10,60,127"],
     lambda m: len(m) == 3 and all(len(x) == 12 and x[:7] == [0xF0, 0x7F, 0x00, 0x08, 0x02, 0x00, 0x01] for x in m)),
    ("waldorf address", ["12-TET", "waldorf-key", "--key", "64"], lambda m: m[1][6:8] == [0x01, 0x01]),
    ("limit 127 bank", ["31-EDO", "single", "--limit", "127", "--bank", "5"],
     lambda m: [len(x) for x in m] == [517, 13]),
]
for label, (tuning, kind, *extra), ok in hand:
    got = parse(probe([FILES[tuning], "--kind", kind] + extra))
    checked += 1
    if not ok(got):
        fail("hand case: " + label)

# Export: the .syx of each mode is the reference dump, concatenated.
for kind in ("bulk", "single", "bulk+single", "scale-oct", "scale-oct-ext", "waldorf"):
    for tuning in ("19-EDO", "nan and 0"):
        s = ref.Settings(limit=37, bank=5, name=NAME, two_byte=True, model=1)
        path = os.path.join(tmp, "out.syx")
        probe([FILES[tuning], "--kind", kind, "--syx", path] + settings_args(s))
        want = bytes(b for m in ref.dump(TUNINGS[tuning], s, kind) for b in m)
        with open(path, "rb") as f:
            got = f.read()
        checked += 1
        if got != want:
            fail("--syx %s %s: %d bytes, want %d" % (kind, tuning, len(got), len(want)))

# Read back: every form within 0.01 cent (scale/octave: the truncated cents; the
# 2-byte form within its own 14-bit step).
def read_back(messages):
    out = probe(["mts-read"] + [" ".join("%02X" % b for b in m) for m in messages])
    return [float(line.split()[1]) for line in out.splitlines()]


for tuning in ("19-EDO", "31-EDO", "+50c key 60"):
    hz = TUNINGS[tuning]
    for kind, s in (("bulk", ref.Settings(bank=5)), ("single", ref.Settings(limit=37)),
                    ("scale-oct", ref.Settings(two_byte=True)), ("scale-oct-ext", ref.Settings())):
        got = read_back(ref.dump(hz, s, kind))
        for k in range(128):
            if kind in ("bulk", "single"):
                want = hz[k]
            else:
                c = math.trunc(ref.semitones_from_tet(hz[60 + k % 12], 60 + k % 12) * 100.0)
                if not s.two_byte:
                    c = max(-64, min(63, c))
                want = ref.tet(k) * 2.0 ** (max(-100, min(100, c)) / 1200.0)
            # The 2-byte value is truncated to its 14-bit step: up to one step (100/8191 cent) below.
            tolerance = 100.0 / 8191.0 if s.two_byte else 0.01
            if abs(1200.0 * math.log2(got[k] / want)) > tolerance:
                fail("read back %s %s key %d: %r, want %r" % (tuning, kind, k, got[k], want))
                break
        checked += 1

BATCH.stdin.close()
BATCH.wait()
print("%d checks, %d failures" % (checked, failures))
sys.exit(1 if failures else 0)
