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
    check(state["presets"][0]["parameters"] == {"kGain": 0.125, "kSwitch": 1}, "changed values by name")
    check(state["presets"][1]["parameters"] == "default", "untouched program")
    check(len(state["ab"]) == 2, "A/B slots")

    # The same bytes under a comma-decimal locale.
    german = dict(os.environ, LC_ALL="de_DE.UTF-8")
    path_de = os.path.join(tmp, "state-de.bin")
    check(run("save", path_de, env=german).returncode == 0, "getState under de_DE.UTF-8")
    check(open(path_de, "rb").read() == data, "state bytes do not depend on the locale")

    # Made by python, compressed and plain, loaded through setState.
    made = {"presets": [{"parameters": {"kGain": 0.75, "kMode": 0.5}, "name": "From Python"}]}
    text = json.dumps(made, indent="\t").encode("utf-8")
    for label, chunk in (("compressed", b"ZIP " + zlib.compress(text + b"\0", 9)), ("plain", text + b"\0"),
                         ("plain without NUL", text)):
        path = os.path.join(tmp, "made.bin")
        open(path, "wb").write(chunk)
        r = run("load", path)
        check(r.returncode == 0, label + " loads: " + r.stderr)
        if r.returncode == 0:
            values = json.loads(r.stdout)
            check(abs(values["0"] - 0.75) < 1e-6, label + " kGain")
            check(abs(values["1"] - 0.5) < 1e-6, label + " kMode")
            check(values["2"] == 0, label + " kSwitch at its default")

    # Damaged bytes: setState reports the failure.
    good = b"ZIP " + zlib.compress(text + b"\0", 9)
    for label, chunk in (("truncated stream", good[:-6]), ("trailing garbage only", b"ZIP \x78\x9c"),
                         ("not json", b"{\"presets\": [\0")):
        path = os.path.join(tmp, "bad.bin")
        open(path, "wb").write(chunk)
        check(run("load", path).returncode == 1, label + " is refused")

if failures:
    sys.exit(1)
print("state chunk checks passed")
