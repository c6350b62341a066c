#!/usr/bin/env python3
"""sorvane-probe scale-json prints the 128 key frequencies of a scale file;
they agree with a computation made here from the file's own numbers."""
import json
import math
import os
import random
import subprocess
import sys
import tempfile

probe = sys.argv[1]


def expected(d):
    size, msize, tonic, ref = d["octsize"], d["mapsize"], d["tonickey"], d["refkey"]
    period = d["octscale"] / d["octscalediv"]
    steps = [1.0] + [s["num"] / s["den"] for s in d["steps"]]
    mapping = d["mapping"]

    def place(k):
        slot = (k - tonic) % msize
        return slot, (k - tonic - slot) // msize

    # Loading repairs nothing: an unmapped reference key stays and counts as
    # step 0 of its octave.
    slot, octave = place(ref)
    s = mapping[slot] if mapping[slot] >= 0 else 0
    tonic_freq = d["reffreq"] / (period ** octave * steps[s])
    mapped = {}
    for k in range(128):
        slot, octave = place(k)
        if mapping[slot] >= 0:
            mapped[k] = tonic_freq * period ** octave * steps[mapping[slot]]
    out = []
    first = min(mapped)
    for k in range(128):
        below = [j for j in mapped if j <= k]
        out.append(mapped[max(below)] if below else mapped[first])
    return out


def random_definition(rng):
    size = rng.randint(1, 30)
    msize = rng.randint(1, 128)
    steps = []
    for _ in range(2047):
        if rng.random() < 0.5:
            steps.append({"num": rng.randint(1, 50), "den": rng.randint(1, 50), "name": "", "col": 0})
        else:
            steps.append({"num": round(rng.uniform(0.5, 4.0), 10), "den": 1, "name": "", "col": 0})
    mapping = [rng.choice([-1] + list(range(size))) for _ in range(128)]
    mapping[rng.randrange(msize)] = rng.randrange(size)
    return {
        "tonickey": rng.randint(0, 127), "refkey": rng.randint(0, 127),
        "reffreq": round(rng.uniform(20, 2000), 6), "octsize": size,
        "octscale": rng.choice([2, 3, 5]), "octscalediv": rng.choice([1, 2]),
        "mapsize": msize, "name": "random", "description": "", "mapping": mapping, "steps": steps,
    }


def run(path):
    return subprocess.run([probe, "scale-json", path], capture_output=True, text=True)


def main():
    rng = random.Random(2026)
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        for trial in range(40):
            d = random_definition(rng)
            path = os.path.join(tmp, "s%d.RoredoRuzod" % trial)
            with open(path, "w") as f:
                json.dump({"scaleDef": d, "versionNumber": 110}, f)
            r = run(path)
            if r.returncode != 0:
                print("trial %d: exit %d: %s" % (trial, r.returncode, r.stderr))
                failures += 1
                continue
            lines = r.stdout.splitlines()
            assert len(lines) == 128, len(lines)
            want = expected(d)
            for k, line in enumerate(lines):
                key, text = line.split(" ")
                assert int(key) == k
                digits = len(text.replace("-", "").replace(".", "").split("e")[0].lstrip("0"))
                if digits < 12:
                    print("trial %d key %d: only %d digits in %s" % (trial, k, digits, text))
                    failures += 1
                got = float(text)
                if abs(got - want[k]) > 1e-12 * abs(want[k]):
                    print("trial %d key %d: %r, expected %r" % (trial, k, got, want[k]))
                    failures += 1
                    break

        # default content: a scale object with nothing in it is the 12-tone default
        path = os.path.join(tmp, "empty.json")
        with open(path, "w") as f:
            f.write("{}")
        r = run(path)
        freqs = [float(l.split()[1]) for l in r.stdout.splitlines()]
        if r.returncode != 0 or abs(freqs[69] - 440.0) > 440e-12 or freqs[60] != 261.6255653005986:
            print("default scale: %s %s" % (r.returncode, freqs[60:70]))
            failures += 1

        for name, content in [("missing.json", None), ("broken.json", "{ \"scaleDef\": "), ("array.json", "[1, 2]")]:
            path = os.path.join(tmp, name)
            if content is not None:
                with open(path, "w") as f:
                    f.write(content)
            r = run(path)
            if r.returncode != 1 or not r.stderr.strip() or r.stdout:
                print("%s: exit %d, stderr %r" % (name, r.returncode, r.stderr))
                failures += 1
    if failures:
        print("%d failures" % failures)
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
