#!/usr/bin/env python3
"""State bytes are plain JSON behind "ZIP " + zlib, readable by any zlib."""
import json
import os
import subprocess
import sys
import tempfile
import zlib

tool = sys.argv[1]
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def run(*args):
    return subprocess.run([tool, *args], capture_output=True, text=True)


with tempfile.TemporaryDirectory() as tmp:
    # Written by our code: compressed and plain.
    path = os.path.join(tmp, "state.bin")
    check(run("write", path).returncode == 0, "write compressed")
    data = open(path, "rb").read()
    check(data[:4] == b"ZIP ", "marker")
    text = zlib.decompress(data[4:])
    check(text.endswith(b"\0"), "trailing NUL inside the stream")
    state = json.loads(text[:-1].decode("utf-8"))
    check(state["presets"][0]["name"] == "Written \u00e9", "name")
    check(state["presets"][0]["parameters"] == {"kGain": 0.125, "kSwitch": 1}, "changed values only")
    check(state["presets"][1]["parameters"] == {"kMode": 0.5}, "second program")

    check(run("write", path, "plain").returncode == 0, "write plain")
    plain = open(path, "rb").read()
    check(plain.endswith(b"\0") and plain.count(b"\0") == 1, "plain chunk ends in one NUL")
    check(json.loads(plain[:-1]) == state, "plain and compressed carry the same state")

    # Made by python: compressed and plain, loaded into the plug-in.
    made = {"presets": [{"parameters": {"kGain": 0.75, "kMode": 0.5}, "name": "From Python"}]}
    text = json.dumps(made, indent="\t").encode("utf-8")
    for label, chunk in (("compressed", b"ZIP " + zlib.compress(text + b"\0", 9)), ("plain", text + b"\0")):
        path = os.path.join(tmp, label + ".bin")
        open(path, "wb").write(chunk)
        r = run("load", path)
        check(r.returncode == 0, label + " loads: " + r.stderr)
        if r.returncode == 0:
            values = json.loads(r.stdout)
            check(values["name"] == "From Python", label + " name")
            check(abs(values["kGain"] - 0.75) < 1e-6 and abs(values["kMode"] - 0.5) < 1e-6, label + " values")
            check(values["kSwitch"] == 0, label + " untouched parameter at its default")

    # Damaged bytes are refused.
    good = b"ZIP " + zlib.compress(text + b"\0", 9)
    for label, chunk in (("truncated", good[:-6]), ("not json", b"{\"presets\": [\0")):
        path = os.path.join(tmp, "bad.bin")
        open(path, "wb").write(chunk)
        check(run("load", path).returncode == 1, label + " is refused")

if failures:
    sys.exit(1)
print("state chunk checks passed")
