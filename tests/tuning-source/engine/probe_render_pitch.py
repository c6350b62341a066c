#!/usr/bin/env python3
"""sorvane-probe render: notes of a non-12 scale with unmapped keys, each
waveform, rendered through the tuning source's process path, sound at the
published table's frequencies (0.1 cent or 0.02 Hz, whichever is larger),
unmapped keys stay silent (unmapped notes are filtered by default);
"Synth Mode" 0 and "Bypass" 1 are silent; no sample is out of range.

Arguments: PROBE FIXTURE_DIR PITCH_MODULE_DIR"""
import math
import os
import subprocess
import sys
import tempfile

probe, fixtures, pitch_dir = sys.argv[1:4]
sys.path.insert(0, pitch_dir)
import pitch  # noqa: E402

state = os.path.join(fixtures, "five-tone-tritave.json")
table = {}
for line in subprocess.run([probe, "engine", state], check=True, capture_output=True, text=True).stdout.splitlines():
    key, freq = line.split()
    table[int(key)] = float(freq)

# Keys 62 and 65 are unmapped; 67 is a period above 61.
keys = [57, 61, 62, 65, 67]
unmapped = {62, 65}
span = 0.3
notes = ",".join(f"{k}:100@{0.05 + i * span:.2f}-{0.05 + i * span + span - 0.05:.2f}" for i, k in enumerate(keys))
failures = []
with tempfile.TemporaryDirectory() as work:
    for mode, label in [(1, "sine"), (2, "saw"), (3, "square"), (4, "triangle")]:
        out = os.path.join(work, f"{label}.wav")
        subprocess.run([probe, "render", state, "--notes", notes, "--param", f"Synth Mode={mode}", "--rate", "48000",
                        "--block", "128", "-o", out], check=True)
        sr, x = pitch.read_wav_mono(out)
        if any(not math.isfinite(v) or abs(v) > 1.0 for v in x):
            failures.append(f"{label}: a sample out of range")
        for i, k in enumerate(keys):
            t0 = 0.05 + i * span + 0.06
            if k in unmapped:
                # "Filter Unmapped Notes" is on by default: the key stays silent.
                if pitch.rms(x, sr, t0, t0 + 0.16) > 1e-6:
                    failures.append(f"{label} key {k}: unmapped but sounding")
                continue
            got = pitch.fundamental(x, sr, t0, t0 + 0.16, fmin=50.0, fmax=4000.0)
            want = table[k]
            tolerance = max(want * (2 ** (0.1 / 1200) - 1), 0.02)
            if abs(got - want) > tolerance:
                failures.append(f"{label} key {k}: {got:.4f} Hz, published {want:.4f} Hz")
    for param in ["Synth Mode=0", "Bypass=1"]:
        out = os.path.join(work, "silent.wav")
        subprocess.run([probe, "render", state, "--notes", "61:127@0.05-0.3", "--param", param, "-o", out], check=True)
        sr, x = pitch.read_wav_mono(out)
        if any(v != 0.0 for v in x):
            failures.append(f"{param}: not silent")

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
