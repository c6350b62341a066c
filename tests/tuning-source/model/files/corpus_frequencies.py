"""Imports every good .scl file of a folder (alone and with keyboard maps
beside it) and checks the 128 key frequencies against an independent reading
of the Scala formats.

    corpus_frequencies.py corpus          the public corpus (exit 77 when absent)
    corpus_frequencies.py fixtures DIR    our own fixture files
"""
import math
import os
import subprocess
import sys
import tempfile

PROBE = os.path.join(os.environ["SORVANE_BINARY_DIR"], "tools", "sorvane-probe", "sorvane-probe")
CORPUS = os.path.join(os.environ.get("SORVANE_TEST_DATA_DIR", ""), "scala-tuning-library")
SKIP = 77


def data_lines(path):
    with open(path, "rb") as f:
        for raw in f.read().decode("latin-1").splitlines():
            line = raw.strip()
            if line and not line.startswith("!"):
                yield line


def read_scl(path):
    """Pitch values 0..N (0 is 1/1), by the Scala rules."""
    with open(path, "rb") as f:
        lines = [l.strip() for l in f.read().decode("latin-1").splitlines()]
    lines = [l for l in lines if not l.startswith("!")]
    # The description may be blank; the first non-blank line after it is the count.
    desc_index = 0
    rest = [l for l in lines[desc_index + 1:] if l]
    if lines[0] and lines[0].isdigit():
        rest = [l for l in lines if l]
    count = int(rest[0].split()[0])
    pitches = [1.0]
    for line in rest[1:count + 1]:
        token = line.split()[0]
        if "." in token:
            pitches.append(2 ** (float(token) / 1200))
        elif "/" in token:
            n, d = token.split("/")
            pitches.append(int(n) / int(d))
        else:
            pitches.append(float(int(token)))
    assert len(pitches) == count + 1, path
    return pitches


def read_kbm(path, n):
    values = list(data_lines(path))
    size, first, last, middle, ref, freq, degree = values[:7]
    size, middle, ref, degree = int(size.split()[0]), int(middle.split()[0]), int(ref.split()[0]), int(degree.split()[0])
    freq = float(freq.split()[0])
    if size == 0:
        return min(n, 128), middle, ref, freq, n, list(range(min(n, 128)))
    entries = []
    for line in values[7:7 + size]:
        entries.append(None if line[0] in "xX" else int(line.split()[0]))
    entries += [None] * (size - len(entries))
    return size, middle, ref, freq, degree or n, entries


def expected(pitches, kbm):
    n = len(pitches) - 1
    if kbm is None:
        size, middle, ref, freq, degree, entries = n, 60, 60, 261.6255653005986, n, list(range(n))
    else:
        size, middle, ref, freq, degree, entries = kbm
    period = pitches[degree]

    def ratio(key):
        octave, slot = divmod(key - middle, size)
        step = entries[slot]
        if step is None:
            return None
        return period ** octave * pitches[step]

    if all(e is None for e in entries[:size]):
        return None  # nothing mapped: the import repairs the map
    ref_ratio = ratio(ref)
    if ref_ratio is None:
        # An unmapped reference key counts as step 0 of its octave.
        ref_ratio = period ** ((ref - middle) // size)
    base = freq / ref_ratio
    return [None if ratio(k) is None else base * ratio(k) for k in range(128)]


def probe_frequencies(path):
    out = subprocess.run([PROBE, "frequencies", path], capture_output=True, text=True)
    if out.returncode != 0:
        return None, out.stderr
    return [float(line.split()[1]) for line in out.stdout.splitlines()], out.stderr


failures = []
checked = 0


def compare(label, path, want):
    global checked
    got, err = probe_frequencies(path)
    if got is None:
        failures.append(f"{label}: import failed: {err.strip()}")
        return
    for key, (g, w) in enumerate(zip(got, want)):
        if w is not None and abs(g - w) > 1e-9 * w:
            failures.append(f"{label}: key {key} gives {g!r}, expected {w!r}")
            return
    checked += 1


def corpus_pairs(folder):
    pairs = [("12-intune.scl", k) for k in sorted(os.listdir(folder)) if k.endswith(".kbm") and not k.startswith("31")]
    pairs += [("31edo.scl", "31-edo.kbm"), ("31edo.scl", "31edo_meantone.kbm")]
    for sub, scale in (("kbm-fix-012023", "exact4.scl"), ("kbm-wrapping-7822", "31edo2.scl")):
        pairs += [(os.path.join(sub, scale), os.path.join(sub, k))
                  for k in sorted(os.listdir(os.path.join(folder, sub))) if k.endswith(".kbm")]
    return pairs


FIXTURE_PAIRS = [("12-tet.scl", "a440-with-gaps.kbm"), ("12-tet.scl", "linear-452-crlf.kbm"),
                 ("ratios.scl", "whitekeys.kbm"), ("no-description.scl", "linear-452-crlf.kbm")]


def check_folder(folder, min_scl, pairs):
    scl_files = []
    for root, dirs, files in os.walk(folder):
        if os.path.basename(root) == "bad":
            continue
        scl_files += [os.path.join(root, f) for f in sorted(files) if f.endswith(".scl")]
    if len(scl_files) < min_scl:
        failures.append(f"only {len(scl_files)} .scl files in {folder}")

    for path in scl_files:
        compare(os.path.relpath(path, folder), path, expected(read_scl(path), None))

    # Keyboard maps: the .scl and the .kbm linked side by side under one stem in a scratch folder.
    with tempfile.TemporaryDirectory() as scratch:
        for scale, kbm in pairs:
            pitches = read_scl(os.path.join(folder, scale))
            n = len(pitches) - 1
            mapping = read_kbm(os.path.join(folder, kbm), n)
            if any(e is not None and e > n for e in mapping[5]) or mapping[4] > n:
                continue  # maps degrees the scale does not have
            want = expected(pitches, mapping)
            if want is None:
                continue
            for name, target in (("s.scl", scale), ("s.kbm", kbm)):
                link = os.path.join(scratch, name)
                if os.path.lexists(link):
                    os.remove(link)
                os.symlink(os.path.abspath(os.path.join(folder, target)), link)
            compare(f"{scale} + {kbm}", os.path.join(scratch, "s.scl"), want)

    # Malformed files fail with the reader's message.
    for name in ("badnote.scl", "blanknote.scl", "missingnote.scl", "extraline.scl"):
        got, err = probe_frequencies(os.path.join(folder, "bad", name))
        if got is not None or "In file (" not in err:
            failures.append(f"bad/{name}: expected a failed import with its message, got {err!r}")


if sys.argv[1:2] == ["fixtures"] and len(sys.argv) == 3:
    check_folder(sys.argv[2], 3, FIXTURE_PAIRS)
    least = 3 + len(FIXTURE_PAIRS)
elif sys.argv[1:] == ["corpus"]:
    if not os.path.isdir(CORPUS):
        print(f"public Scala corpus not found at {CORPUS}: skipped")
        sys.exit(SKIP)
    check_folder(CORPUS, 15, corpus_pairs(CORPUS))
    least = 15
else:
    sys.exit("usage: corpus_frequencies.py corpus | fixtures DIR")
if checked < least:
    failures.append(f"only {checked} imports checked")
print(f"{checked} imports checked")
for f in failures:
    print(f, file=sys.stderr)
sys.exit(1 if failures else 0)
