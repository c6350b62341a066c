#!/usr/bin/env python3
"""render_and_measure.py through fluidsynth: a MIDI file of known pitches, a
scale/octave tuning message, and the exit codes of its checks and errors."""
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.join(os.environ.get("SORVANE_HOST_TOOLS_DIR", os.path.dirname(HERE)), "mts", "render_and_measure.py")
failures = []


def run(*args):
    r = subprocess.run([sys.executable, TOOL, *args], capture_output=True, text=True, timeout=120)
    return r.returncode, r.stdout, r.stderr


def check(cond, message):
    if not cond:
        failures.append(message)


def notes_of(out):
    return {n["note"]: n for n in json.loads(out)["notes"]}


# Format 1 file, two tracks, a tempo change and running status: A4 for 1 s, C5 from 1.5 s for 1 s.
rc, out, err = run(os.path.join(HERE, "two-notes.mid"), "--json", "--expect", "1=440", "--expect", "2=523.2511")
check(rc == 0, f"two-notes.mid: exit {rc}: {err}")
if rc == 0:
    notes = notes_of(out)
    check([(n["key"], n["start_s"], n["duration_s"]) for n in notes.values()] == [(69, 0.0, 1.0), (72, 1.5, 1.0)],
          f"two-notes.mid: notes read as {list(notes.values())}")
    for k, hz in ((1, 440.0), (2, 523.2511)):
        check(abs(notes[k]["hz"] - hz) < 0.5, f"two-notes.mid: note {k} measured {notes[k]['hz']} Hz")

# Scale/octave tuning (1-byte form, all channels): A raised by 20 cents. The
# second expectation is wrong on purpose: exit 1, and the report says which.
rc, out, err = run("--json", "--msg", "0 F0 7F 7F 08 08 03 7F 7F 40 40 40 40 40 40 40 40 40 54 40 40 F7",
                   "--msg", "0 90 45 64", "--msg", "1s 80 45 00", "--expect", "1=+20c:1", "--expect", "1=440:1")
check(rc == 1, f"tuned note with a wrong expectation: exit {rc}, expected 1: {err}")
if out:
    report = json.loads(out)
    check(abs(report["notes"][0]["cents"] - 20) <= 1, f"tuned note: {report['notes'][0]}")
    check([e["ok"] for e in report["expect"]] == [True, False], f"tuned note checks: {report['expect']}")

# Errors: bad input is a usage error (2), a missing soundfont is 77; neither renders.
for args, want in ((["--msg", "inf 90 45 64"], 2),
                   (["--msg", "0 45 64"], 2),
                   (["--msg", "0 90 45 64", "--expect", "1=0"], 2),
                   (["--msg", "0 90 45 64", "--window", "0"], 2),
                   ([os.path.join(HERE, "no-such-file.mid")], 2),
                   ([os.path.join(HERE, "render_check.py")], 2),
                   (["--msg", "0 90 45 64", "--soundfont", os.path.join(HERE, "absent.sf2")], 77)):
    rc, out, err = run(*args)
    check(rc == want and "Traceback" not in err, f"{args}: exit {rc}, expected {want}: {err.strip()}")

for f in failures:
    print("FAIL: " + f)
if not failures:
    print("render_and_measure.py ok")
sys.exit(1 if failures else 0)
