#!/usr/bin/env python3
"""State bytes are plain JSON behind "ZIP " + zlib, readable by any zlib, and
states made here load into a bundle through the test host."""
import json
import os
import subprocess
import sys
import tempfile
import zlib

tool, bundle = sys.argv[1], sys.argv[2]
# Enum names of the bundle's parameters 0, 1 and 2.
names = sys.argv[3].split(",") if len(sys.argv) > 3 else ["kGain", "kMode", "kSwitch"]
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def run(*args, env=None):
    return subprocess.run([tool, bundle, *args], capture_output=True, text=True, timeout=60, env=env)


with tempfile.TemporaryDirectory() as tmp:
    # Written by the plug-in through getState.
    path = os.path.join(tmp, "state.bin")
    r = run("save", path)
    check(r.returncode == 0, "getState: " + r.stderr)
    data = open(path, "rb").read()
    check(data[:4] == b"ZIP ", "marker")
    text = zlib.decompress(data[4:])
    check(text.endswith(b"\0") and text.count(b"\0") == 1, "one trailing NUL inside the stream")
    state = json.loads(text[:-1].decode("utf-8"))
    written = state["presets"][0]["parameters"]
    # (a stepped parameter may round the 1.0 the host sent)
    check(isinstance(written, dict) and written.get(names[0]) == 0.125 and names[2] in written,
          "changed values by name: %r" % (written,))
    check(names[1] not in written, "unchanged value left out")
    check(isinstance(state.get("ab"), list), "A/B slots")

    # The same bytes under a comma-decimal locale.
    german = dict(os.environ, LC_ALL="de_DE.UTF-8")
    path_de = os.path.join(tmp, "state-de.bin")
    check(run("save", path_de, env=german).returncode == 0, "getState under de_DE.UTF-8")
    check(open(path_de, "rb").read() == data, "state bytes do not depend on the locale")

    # Made by python, compressed and plain, loaded through setState.
    path = os.path.join(tmp, "default.bin")
    open(path, "wb").write(b'{"presets": [{"parameters": "default"}]}\0')
    r = run("load", path)
    check(r.returncode == 0, "default state loads: " + r.stderr)
    defaults = json.loads(r.stdout) if r.returncode == 0 else {}
    made = {"presets": [{"parameters": {names[0]: 0.75, names[1]: 0.5}, "name": "From Python"}]}
    text = json.dumps(made, indent="\t").encode("utf-8")
    for label, chunk in (("compressed", b"ZIP " + zlib.compress(text + b"\0", 9)), ("plain", text + b"\0"),
                         ("plain without NUL", text)):
        path = os.path.join(tmp, "made.bin")
        open(path, "wb").write(chunk)
        r = run("load", path)
        check(r.returncode == 0, label + " loads: " + r.stderr)
        if r.returncode == 0:
            values = json.loads(r.stdout)
            check(abs(values["0"] - 0.75) < 1e-6, label + " " + names[0])
            check(abs(values["1"] - 0.5) < 1e-6, label + " " + names[1])
            check(values["2"] == defaults.get("2"), label + " " + names[2] + " at its default")

    # Damaged bytes: setState reports the failure.
    good = b"ZIP " + zlib.compress(text + b"\0", 9)
    for label, chunk in (("truncated stream", good[:-6]), ("trailing garbage only", b"ZIP \x78\x9c"),
                         ("not json", b"{\"presets\": [\0"), ("an array", b"[1,2,3]\0"),
                         ("a number", b"ZIP " + zlib.compress(b"42\0", 9)), ("a string", b"\"presets\"")):
        path = os.path.join(tmp, "bad.bin")
        open(path, "wb").write(chunk)
        check(run("load", path).returncode == 1, label + " is refused")

if failures:
    sys.exit(1)
print("state chunk checks passed")
