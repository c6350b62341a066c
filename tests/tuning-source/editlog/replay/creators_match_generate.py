"""Scales made by creator entries through the edit log (`sorvane-probe
edl-replay`) have the steps `sorvane-probe generate` prints for the same
creator and parameters, and their undo round trip holds.
Usage: creators_match_generate.py PROBE FOLDER"""
import json
import math
import os
import subprocess
import sys
import tempfile

probe, folder = sys.argv[1], sys.argv[2]
state_file = os.path.join(folder, "four.json")
failures = 0

# generate arguments; the creator index and the (code, value[, den]) changes the editor posts.
# The harmonic series stores a harmonic less than its text shows (UPPER=7 is 6).
cases = [
    (["rank1et", "DIVISIONS=7"], 0, [(100000, 7)]),
    (["rank2", "GENERATOR=3/2", "UP=4"], 1, [(101000, 3, 2), (101002, 4)]),
    (["rank2", "GENERATOR=5/4", "UP=2", "DOWN=3"], 1, [(101000, 5, 4), (101002, 2), (101003, 3)]),
    (["Rank 2 MOS", "STEPS=7", "UP=6"], 2, [(102002, 7), (102003, 6)]),
    (["Harmonic Series", "UPPER=7", "LOWER=4"], 5, [(105000, 6), (105001, 3)]),
    (["Harmonic Series", "UPPER=3", "LOWER=9"], 5, [(105000, 2), (105001, 8)]),
]


def generated_cents(args):
    r = subprocess.run([probe, "generate", *args], capture_output=True, text=True)
    if r.returncode != 0:
        raise SystemExit(f"generate {args} failed: {r.stderr}")
    return [float(line.split()[-1]) for line in r.stdout.strip().splitlines()]


def replayed_cents(creator, changes, enter_first, scale=1):
    # The editor opens creator mode first and then drags; both orders give the same scale.
    enter = {"kind": 44, "action": "enterScaleCreator", "scale": scale}
    lines = [{"kind": 44, "action": "creatorSelect", "scale": scale, "index": creator}]
    if enter_first:
        lines += [enter, {"op": "drain"}]
    for change in changes:
        entry = {"kind": 44, "action": "paramChange", "scale": scale, "index": change[0], "paramVal1": change[1]}
        if len(change) > 2:
            entry["paramVal2"] = change[2]
        lines.append(entry)
        lines.append({"op": "drain"})
    if not enter_first:
        lines.append(enter)
    with tempfile.NamedTemporaryFile("w", suffix=".jsonl", delete=False) as script:
        script.write("\n".join(json.dumps(line) for line in lines) + "\n")
    try:
        r = subprocess.run([probe, "edl-replay", state_file, script.name, "--print", "state",
                            "--check-undo-roundtrip"], capture_output=True, text=True)
    finally:
        os.unlink(script.name)
    if r.returncode != 0:
        return None, r.stderr.strip()
    text = r.stdout.split("\n", 1)[1]
    state, _ = json.JSONDecoder().raw_decode(text)
    d = state["scaleList"][scale]["scaleDef"]
    steps = [1200 * math.log2(s["num"] / s["den"]) for s in d["steps"][: d["octsize"] - 1]]
    steps.append(1200 * math.log2(d.get("octscale", 2) / d.get("octscalediv", 1)))
    return steps, ""


runs = 0
for args, creator, changes in cases:
    want = generated_cents(args)
    for enter_first in (False, True):
        runs += 1
        got, error = replayed_cents(creator, changes, enter_first)
        if got is None:
            failures += 1
            print(f"FAIL {args} (enter first: {enter_first}): edl-replay: {error}")
        elif len(got) != len(want) or any(abs(a - b) > 1e-6 for a, b in zip(got, want)):
            failures += 1
            print(f"FAIL {args} (enter first: {enter_first}):\n  edl-replay {[round(c, 6) for c in got]}\n"
                  f"  generate   {want}")

print(f"{runs - failures} of {runs} creator runs agree")
sys.exit(1 if failures else 0)
