#!/usr/bin/env python3
"""A real receiver of the bulk dump: timidity renders our 19-EDO bulk dump and a
few notes; each note must sound within 2 cents of 19-EDO. The soundfont's
samples are a few cents off 12-TET, differently per key, so each tuned note is
measured against an untuned render of the key nearest the pitch it should
sound at. Usage: check_timidity_bulk.py PROBE HOSTS_MTS_DIR"""

import math
import os
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
PROBE, TOOLS = sys.argv[1], sys.argv[2]
sys.path.insert(0, TOOLS)
import pitch  # noqa: E402
from smf import Smf  # noqa: E402

if not shutil.which("timidity"):
    print("timidity is missing (scripts/setup.sh installs it)")
    sys.exit(1)

RATE = 48000
KEYS = list(range(48, 85, 3))
PROGRAM = 19
hz = [440.0 * 2.0 ** ((k - 69) / 19.0) for k in range(128)]
work = tempfile.mkdtemp(prefix="sorvane-timidity-")
try:
    table = os.path.join(work, "19edo.txt")
    with open(table, "w") as f:
        f.write("".join(repr(v) + "\n" for v in hz))
    out = subprocess.run([PROBE, "mts", table, "--kind", "bulk", "--name", "19-EDO"], capture_output=True, text=True, check=True)
    dump = bytes(int(b, 16) for b in out.stdout.split())
    assert len(dump) == 408, len(dump)

    def nearest(f):
        return int(math.floor(12.0 * math.log2(f / 440.0) + 69.5))

    def render(tuned, keys):
        events = []
        if tuned:
            events.append((0, dump))
            for cc in ([0xB0, 101, 0], [0xB0, 100, 3], [0xB0, 6, 0]):  # RPN 3: tuning program 0
                events.append((100, bytes(cc)))
        events.append((200, bytes([0xC0, PROGRAM])))
        for i, k in enumerate(keys):
            on = RATE // 10 + i * RATE
            events += [(on, bytes([0x90, k, 100])), (on + RATE * 8 // 10, bytes([0x80, k, 0]))]
        mid = os.path.join(work, "tuned.mid" if tuned else "plain.mid")
        wav = mid[:-4] + ".wav"
        Smf.from_text_events(events, RATE).write(mid)
        subprocess.run(["timidity", "-Ow", "-EFchorus=0", "-EFreverb=0", "-EFdelay=0", "-s", str(RATE), "-o", wav, mid], capture_output=True, check=True)
        sr, x = pitch.read_wav_mono(wav)
        return [pitch.fundamental(x, sr, 0.1 + i + 0.2, 0.1 + i + 0.7) for i in range(len(keys))]

    reference = [nearest(hz[k]) for k in KEYS]
    plain, tuned = render(False, reference), render(True, KEYS)
    worst = 0.0
    failed = False
    for k, n, p, t in zip(KEYS, reference, plain, tuned):
        want = 1200.0 * math.log2(hz[k] / (440.0 * 2.0 ** ((n - 69) / 12.0)))
        got = 1200.0 * math.log2(t / p)
        worst = max(worst, abs(got - want))
        if abs(got - want) > 2.0:
            print("key %d: %.2f cents from key %d, want %.2f" % (k, got, n, want))
            failed = True
    print("%d keys, worst %.2f cents from 19-EDO" % (len(KEYS), worst))
    sys.exit(1 if failed else 0)
finally:
    shutil.rmtree(work, ignore_errors=True)
