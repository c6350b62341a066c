#!/usr/bin/env python3
"""sorvane-probe engine --midi: host MIDI delivered through the real adapter
drives macros (controller, 14-bit pair, pressure, bend, note range, velocity,
step velocity, with and without soft takeover) and selects the active scale
(controller, program change, step message, note range). After each scenario
the published table equals the macro reference's table for the parameter
values the MIDI laws give, or the published name is the chosen scale's; no
host MIDI leaves the tuning source, while grid notes reach the host once.

Arguments: PROBE REFERENCE"""
import json
import os
import subprocess
import sys
import tempfile

probe, reference = sys.argv[1], sys.argv[2]


def law7(v):
    return v / 128.0 if v <= 64 else 0.5 + (v - 64) * 0.5 / 63.0


def law14(v):
    return v / 16384.0 if v <= 8192 else 0.5 + (v - 8192) * 0.5 / 8191.0


JUST = [(16, 15), (9, 8), (6, 5), (5, 4), (4, 3), (45, 32), (3, 2), (8, 5), (5, 3), (9, 5), (15, 8)]


def scale(name):
    return {"scaleDef": {"name": name, "octsize": 12, "tonickey": 60, "refkey": 60, "reffreq": 261.6255653005986,
                         "octscale": 2, "octscalediv": 1, "steps": [{"num": n, "den": d} for n, d in JUST]}}


BEND = {"type": 0, "stepMods": [{"steps": [4, 6], "amountNum": 3, "amountDen": 2}, {"steps": [11], "amountNum": 2}]}


def macro_state(control, cc=0):
    return {"scaleList": [scale("just")], "macros": {"macros": [dict(BEND, midiControl=control, midiCC=cc)]}}


def select_state(control, midi=0, step=-1):
    return {"scaleList": [scale("a"), scale("b"), scale("c")], "activeScaleMidiControl": control,
            "activeScaleMidi": midi, "activeScaleStepMidi": step}


# name, state, events, probe options, expected kMacro0 value or expected scale name
MACROS = [
    ("controller 1", macro_state(3, 1), ["0 B0 01 64"], [], law7(100)),
    ("controller 1 with soft takeover on", macro_state(3, 1), ["0 B0 01 64"], ["--pref", "MIDI CC Pickup=On"],
     law7(100)),
    ("pitch bend", macro_state(1), ["0 E0 20 5F"], [], law14((0x5F << 7) | 0x20)),
    ("channel pressure", macro_state(2), ["0 D0 1E"], [], law7(30)),
    # Ardour hands one value per controller and block: the pair's halves lie in two blocks.
    ("14-bit pair 2/34", macro_state(4, 2), ["0 B0 02 50", "512 B0 22 32"], [], law14((80 << 7) | 50)),
    ("note range 60-72", macro_state(5, (72 << 8) | 60), ["0 90 42 64", "1000 80 42 00"], [], 66 / 127.0),
    ("velocity", macro_state(7), ["0 90 3D 5A"], [], law7(90)),
    ("release velocity", macro_state(7), ["0 90 3D 5A", "1000 80 3D 28"], [], law7(40)),
    ("step velocity of degree 2", macro_state(8, 1), ["0 90 3E 28", "600 90 3F 7F"], [], law7(40)),
]
SELECTS = [
    ("controller 7", select_state(3, 7), ["0 B0 07 02"], "c"),
    ("program change", select_state(6), ["0 C0 01"], "b"),
    ("step up", select_state(0, 0, (0x1401 << 16) | 0x1501), ["0 B0 14 01"], "b"),
    ("note range relative", select_state(5, -(1 << 31) | (72 << 8) | 60), ["0 90 3E 64", "900 80 3E 00"], "c"),
]

failures = []


def run(args):
    r = subprocess.run([probe, "engine"] + args, capture_output=True, text=True)
    if r.returncode != 0:
        failures.append(f"{' '.join(args)}: exit {r.returncode}: {r.stderr.strip()}")
        return None
    table, meta, host, in_host = [], {}, [], False
    for line in r.stdout.splitlines():
        if line == "# host midi":
            in_host = True
        elif in_host:
            host.append(line)
        elif line.startswith("# ") and "=" in line:
            k, v = line[2:].split("=", 1)
            meta[k] = v
        elif not line.startswith("#"):
            table.append(float(line.split()[1]))
    return table, meta, host


with tempfile.TemporaryDirectory() as work:
    def write(name, obj):
        path = os.path.join(work, name)
        with open(path, "w") as f:
            if isinstance(obj, list):
                f.write("\n".join(obj) + "\n")
            else:
                json.dump(obj, f)
        return path

    for name, st, events, options, value in MACROS:
        got = run([write("state.json", st), "--midi", write("events.txt", events), "--print-host-midi"] + options)
        if got is None:
            continue
        table, _, host = got
        if host:
            failures.append(f"{name}: host MIDI left the tuning source: {host}")
        expected = dict(st, parameters={"kMacro0": value})
        r = subprocess.run([sys.executable, reference, probe, "--table", write("expected.json", expected)],
                           capture_output=True, text=True)
        if r.returncode != 0:
            failures.append(f"{name}: reference failed: {r.stderr.strip()}")
            continue
        want = [float(line.split()[1]) for line in r.stdout.splitlines()]
        bad = [k for k in range(128) if abs(table[k] - want[k]) > 1e-9 * max(1.0, abs(want[k]))]
        if bad:
            k = bad[0]
            failures.append(f"{name}: key {k} {table[k]!r}, the reference {want[k]!r} ({len(bad)} keys differ)")
        # The same table is what the macro value itself gives: MIDI moved it.
        plain = run([write("state.json", st)])
        if plain and plain[0] == table and value != 0.0:
            failures.append(f"{name}: the table did not move")

    for name, st, events, want in SELECTS:
        got = run([write("state.json", st), "--midi", write("events.txt", events), "--meta"])
        if got and got[1].get("name") != want:
            failures.append(f"{name}: scale {got[1].get('name')!r}, expected {want!r}")

    # Grid notes reach the host once, at the block after they were sent.
    got = run([write("state.json", macro_state(0)), "--grid", write("grid.txt", ["300 90 40 64", "900 80 40 00"]),
               "--print-host-midi"])
    if got and got[2] != ["512 90 40 64", "1024 80 40 00"]:
        failures.append(f"grid notes to the host: {got[2]}")

print("\n".join(failures) if failures else "ok")
sys.exit(1 if failures else 0)
