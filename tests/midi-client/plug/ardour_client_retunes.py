#!/usr/bin/env python3
"""The client in a headless Ardour session follows a tuning that a master in another process publishes.

A ctypes master publishes a table; session.sh plays single notes on every fifth key from 36 to 96 and a
chord through the client and captures what it sends; fluidsynth (or timidity for the bulk dump) renders
the capture and every note must be within 2 cents of the published table. The capture's order is checked
too: offsets never decrease, in the tuning-message rows the first dump comes before the first note, and
in the bend rows each note-on has its bend right before it. A run in which Ardour counted dropped cycles
(xruns) and whose checks of the capture failed is run once more, and the output says so; a failed host run
(Ardour crashed, timed out or refused a step) is not.
Usage: ardour_client_retunes.py BUNDLE LIBRARY_DIR ROW
Exit: 0 ok, 1 failed, 77 a tool is missing.
"""

import ctypes
import json
import math
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = os.environ.get("SORVANE_HOST_TOOLS_DIR", "")
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
RATE = 48000
TOLERANCE = 2.0


def edo19(k):
    return 261.6255653 * 2.0 ** ((k - 60) / 19.0)


def meantone(k):
    # Quarter-comma meantone on C (key 60 at 261.6255653 Hz): fifths of 5^(1/4).
    fifths = [0, -5, 2, -3, 4, -1, 6, 1, -4, 3, -2, 5]
    pc, octave = k % 12, k // 12 - 5
    cents = fifths[pc] * 1200 * math.log2(5 ** 0.25)
    cents -= 1200 * math.floor(cents / 1200)
    return 261.6255653 * 2.0 ** (octave + cents / 1200)


def rpn_range(channels, semitones):
    lines = []
    for ch in channels:
        s = 0xB0 | ch
        lines += ["0 %02X 65 00" % s, "0 %02X 64 00" % s, "0 %02X 06 %02X" % (s, semitones), "0 %02X 26 00" % s]
    return lines


PROBE_NAMES = {
    "Retuning Method": "RetuningMethod", "Voice Mode": "VoiceMode", "Retune Type": "RetuneType",
    "Channel Low": "ChanLo", "Channel High": "ChanHi", "Inst Bend Up Range": "InstPBUpRange",
    "Inst Bend Down Range": "InstPBDownRange", "Sysex Mode": "SysexMode", "Single note limit": "SingleLimit",
    "Tuning Bank Number": "TuningBankNum", "Scale/Octave Byte Format": "ScaleOctByteFormat",
    "Glide Curve": "GlideCurve", "Sysex Device ID 2": "SysexDeviceID2", "MPE Voices": "MPEVoices",
}

POLY_PB = {"Retuning Method": 0, "Voice Mode": 1, "Retune Type": 1, "Channel Low": 0, "Channel High": 7}
ROWS = {
    "pb_range2": dict(table=edo19, name="19-EDO",
                      set=dict(POLY_PB, **{"Inst Bend Up Range": 2, "Inst Bend Down Range": 2}), bends=True),
    "pb_range12": dict(table=edo19, name="19-EDO",
                       set=dict(POLY_PB, **{"Inst Bend Up Range": 12, "Inst Bend Down Range": 12}),
                       ahead=rpn_range(range(8), 12), bends=True),
    # Saved, reopened in a new process and played again: the same MIDI, no burst of controllers.
    "reload": dict(table=edo19, name="19-EDO", reload=True, bends=True,
                   set=dict(POLY_PB, **{"Inst Bend Up Range": 2, "Inst Bend Down Range": 2, "Glide Curve": 40,
                                        "Sysex Device ID 2": 17, "MPE Voices": 9})),
    # fluidsynth ignores bulk dumps: timidity renders this one.
    "bulk": dict(table=edo19, name="19-EDO", dump=True, timidity=True,
                 set={"Retuning Method": 1, "Sysex Mode": 0}),
    # Zirade on an audio track of the same session publishes the demo bank's 19-EDO; a ctypes client
    # reads the table during the run.
    "two_plugins_pb": dict(table=edo19, name="19-EDO", zirade=True, bends=True,
                           set=dict(POLY_PB, **{"Inst Bend Up Range": 2, "Inst Bend Down Range": 2})),
    "two_plugins_single": dict(table=edo19, name="19-EDO", zirade=True, dump=True, select="0",
                               set={"Retuning Method": 1, "Sysex Mode": 1, "Single note limit": 1}),
    "single_limit1": dict(table=edo19, name="19-EDO", dump=True, select="0",
                          set={"Retuning Method": 1, "Sysex Mode": 1, "Single note limit": 1}),
    "single_limit127": dict(table=edo19, name="19-EDO", dump=True, select="0:4",
                            set={"Retuning Method": 1, "Sysex Mode": 1, "Single note limit": 127,
                                 "Tuning Bank Number": 5}),
    "scaleoct_1byte": dict(table=meantone, name="Meantone", dump=True,
                           set={"Retuning Method": 1, "Sysex Mode": 4, "Scale/Octave Byte Format": 0}),
    "scaleoct_2byte": dict(table=meantone, name="Meantone", dump=True,
                           set={"Retuning Method": 1, "Sysex Mode": 4, "Scale/Octave Byte Format": 1}),
}


WORK = [None]
# Time limits scale with the machine's slowness, measured once by the test script.
try:
    SCALE = max(1.0, float(os.environ.get("SORVANE_TIME_SCALE", "1")))
except ValueError:
    SCALE = 1.0


def scaled(seconds):
    return seconds * SCALE


class Failed(Exception):
    pass


def fail(text):
    raise Failed(text)


def xruns_of(log):
    """Ardour's count of dropped cycles in the session's runs (XRUNS lines)."""
    total = 0
    for line in log.splitlines():
        parts = line.split()
        if len(parts) == 2 and parts[0] == "XRUNS" and parts[1].isdigit():
            total += int(parts[1])
    return total


def notes_script():
    lines, t = [], 0.5
    for key in range(36, 97, 5):
        lines.append("%d 90 %02X 64" % (round(t * RATE), key))
        # Long enough for a steady pitch at 65 Hz.
        lines.append("%d 80 %02X 00" % (round((t + 0.7) * RATE), key))
        t += 0.8
    for key in (60, 64, 67):
        lines.append("%d 90 %02X 64" % (round(t * RATE), key))
    for key in (60, 64, 67):
        lines.append("%d 80 %02X 00" % (round((t + 0.9) * RATE), key))
    return lines


def parse(lines):
    events = []
    for line in lines:
        line = line.split("#")[0].strip()
        if not line:
            continue
        parts = line.split()
        events.append((int(parts[0]), [int(x, 16) for x in parts[1:]]))
    return events


READER = r"""
import ctypes, sys, time, json
lib = ctypes.CDLL(sys.argv[1])
lib.Sorvane_HasMaster.restype = ctypes.c_bool
lib.Sorvane_GetScaleName.restype = ctypes.c_char_p
lib.Sorvane_GetTuningTable.restype = ctypes.POINTER(ctypes.c_double)
end = time.time() + 120
while time.time() < end:
    if lib.Sorvane_HasMaster() and (lib.Sorvane_GetScaleName() or b"").decode() == sys.argv[2]:
        t = lib.Sorvane_GetTuningTable()
        json.dump([t[k] for k in range(128)], open(sys.argv[3], "w"))
        sys.exit(0)
    time.sleep(0.05)
sys.exit("no master published %r" % sys.argv[2])
"""

MASTER = r"""
import ctypes, sys, time, math, json
lib = ctypes.CDLL(sys.argv[1])
table = json.loads(sys.argv[2])
D128 = ctypes.c_double * 128
lib.Sorvane_RegisterMaster.restype = ctypes.c_bool
lib.Sorvane_RegisterMaster.argtypes = [ctypes.c_void_p]
lib.Sorvane_SetScaleName.argtypes = [ctypes.c_char_p]
lib.Sorvane_SetPeriodRatio.argtypes = [ctypes.c_double]
lib.Sorvane_SetMapSize.argtypes = [ctypes.c_uint8]
lib.Sorvane_SetMapStartKey.argtypes = [ctypes.c_uint8]
lib.Sorvane_SetRefKey.argtypes = [ctypes.c_uint8]
lib.Sorvane_SetNoteTunings.argtypes = [ctypes.POINTER(ctypes.c_double)]
if not lib.Sorvane_RegisterMaster(None):
    sys.exit("the library refused the master")
lib.Sorvane_SetScaleName(sys.argv[3].encode())
lib.Sorvane_SetPeriodRatio(2.0)
lib.Sorvane_SetMapSize(int(sys.argv[4]))
lib.Sorvane_SetMapStartKey(60)
lib.Sorvane_SetRefKey(60)
lib.Sorvane_SetNoteTunings(D128(*table))
print("published", flush=True)
while True:
    time.sleep(1)
"""


def main():
    if len(sys.argv) != 4 or sys.argv[3] not in ROWS:
        print(__doc__)
        return 2
    bundle, libdir, row_name = sys.argv[1:]
    row = ROWS[row_name]
    if not shutil.which(os.environ.get("TK_ARDOUR_LUA", "ardour7-lua")) or not shutil.which("fluidsynth"):
        print("SKIP: Ardour 7 or fluidsynth is not installed")
        return 77
    for attempt in (1, 2):
        seen = {"xruns": 0}
        try:
            run_row(bundle, libdir, row_name, row, seen)
            return 0
        except Failed as e:
            print("FAIL: " + str(e))
            if WORK[0]:
                print("work folder kept: " + WORK[0])
            if attempt == 1 and seen["xruns"] > 0:
                print("Ardour counted %d dropped cycles (xruns) in that run: running it once more" % seen["xruns"])
                continue
            return 1
    return 1


def run_row(bundle, libdir, row_name, row, seen):
    work = tempfile.mkdtemp(prefix="client-retunes-")
    WORK[0] = work
    shm = "/sorvane-client-%s-%d" % (row_name, os.getpid())
    env = dict(os.environ, SORVANE_SHM_NAME=shm, SORVANE_LIBRARY_DIR=libdir)
    table = [row["table"](k) for k in range(128)]
    read_table = os.path.join(work, "read.json")
    if row.get("zirade"):
        product = os.path.join(work, "ardour", "home", "Documents", "QuexSound", "Sorvane Zirade")
        os.makedirs(product)
        shutil.copy(os.path.join(HERE, "..", "..", "..", "scripts", "demo", "Default"), os.path.join(product, "Default"))
        master = subprocess.Popen([PYTHON, "-c", READER, os.path.join(libdir, "libsorvane.so"), row["name"], read_table],
                                  env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    else:
        master = subprocess.Popen([PYTHON, "-c", MASTER, os.path.join(libdir, "libsorvane.so"), json.dumps(table),
                                   row["name"], "19" if row["table"] is edo19 else "12"],
                                  env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    try:
        if not row.get("zirade") and master.stdout.readline().strip() != "published":
            fail("master: " + master.stdout.read())
        with open(os.path.join(work, "notes.txt"), "w") as f:
            f.write("\n".join(notes_script()) + "\n")
        cmd = ["bash", os.path.join(TOOLS, "ardour", "session.sh"), "--work", os.path.join(work, "ardour"),
               "--bundle", bundle, "--plugin", "Sorvane MIDI Client", "--track", "midi",
               "--events", os.path.join(work, "notes.txt"), "--capture", os.path.join(work, "out.txt")]
        for label, value in row["set"].items():
            cmd += ["--set", "%s=%s" % (label, value)]
        if row.get("zirade"):
            cmd += ["--bundle", os.path.join(os.path.dirname(os.path.abspath(bundle)), "Sorvane Zirade.vst3"),
                    "--second-plugin", "Sorvane Zirade"]
        if row.get("reload"):
            cmd += ["--reload", "--capture-reload", os.path.join(work, "reload.txt")]
        run = subprocess.run(cmd, env=env, capture_output=True, text=True, timeout=scaled(150))
        seen["xruns"] = xruns_of(run.stdout)
        if seen["xruns"]:
            print("Ardour counted %d dropped cycles (xruns) in this run" % seen["xruns"])
        if run.returncode != 0:
            # The host run itself failed (a crash among the causes): a fault, not repeated.
            seen["xruns"] = 0
            fail("session.sh exited %d\n%s\n%s" % (run.returncode, run.stdout[-2000:], run.stderr[-3000:]))
        if row.get("zirade"):
            if master.wait(timeout=scaled(30)) != 0:
                fail("the reader: " + master.stdout.read())
            table = json.load(open(read_table))
            worst = max(abs(1200 * math.log2(table[k] / edo19(k))) for k in range(128))
            if worst > 1e-6:
                fail("Zirade published a table %.3g cents off 19-EDO" % worst)
            print("the table Zirade published during the run is 19-EDO")
        captured = open(os.path.join(work, "out.txt")).read().splitlines()
        events = parse(captured)
        if row.get("reload"):
            check_reload(run.stdout + run.stderr, row, events, parse(open(os.path.join(work, "reload.txt")).read().splitlines()))
        check_order(events, row)
        if PROBE:
            compare_with_probe(events, row, table, work)
        render_input = os.path.join(work, "render.txt")
        # On a loaded machine the client can answer before the source's first
        # event: what it sent before the start plays at time 0.
        def from_start(line):
            parts = line.split("#")[0].split()
            return " ".join(["0"] + parts[1:]) if parts and int(parts[0]) < 0 else line
        with open(render_input, "w") as f:
            f.write("\n".join(row.get("ahead", []) + [from_start(l) for l in captured]) + "\n")
        if row.get("timidity"):
            measure_with_timidity(events, table, work)
        else:
            measure(render_input, row, table, work)
    finally:
        master.send_signal(signal.SIGTERM)
        try:
            master.wait(timeout=5)
        except subprocess.TimeoutExpired:
            master.kill()
        try:
            os.unlink("/dev/shm" + shm)
        except OSError:
            pass
    shutil.rmtree(work, ignore_errors=True)
    print("ok: %s" % row_name)


PROBE = os.environ.get("SORVANE_PROBE", "")


def notes_and_bends(events):
    """Each note message, a note-on with the bend in effect on its channel
    (offsets kept). The bend in effect, not the message right before the note:
    on a loaded machine the client may send its opening bends a cycle before
    the source starts, and other messages then come between."""
    out = []
    bends = {}
    for offset, m in events:
        if m[0] & 0xF0 == 0xE0:
            bends[m[0] & 0x0F] = m
        if m[0] & 0xE0 != 0x80:
            continue
        bend = bends.get(m[0] & 0x0F) if m[0] & 0xF0 == 0x90 else None
        out.append((offset, m, bend))
    return out


def compare_with_probe(events, row, table, work):
    script = os.path.join(work, "probe.txt")
    tuning = os.path.join(work, "table.txt")
    with open(tuning, "w") as f:
        f.write("\n".join("%.12f" % hz for hz in table) + "\n")
    with open(script, "w") as f:
        for label, value in row["set"].items():
            f.write("0 set %s=%s\n" % (PROBE_NAMES[label], value))
        f.write("0 tune %s\n" % tuning)
        f.write("\n".join(notes_script()) + "\n")
    env = {k: v for k, v in os.environ.items() if k not in ("SORVANE_SHM_NAME",)}
    run = subprocess.run([PROBE, "client", script, "--block", "1024", "--rate", str(RATE)], env=env,
                         capture_output=True, text=True, timeout=scaled(60))
    if run.returncode != 0:
        fail("sorvane-probe client exited %d: %s" % (run.returncode, run.stderr[-2000:]))
    want = notes_and_bends(parse(run.stdout.splitlines()))
    got = notes_and_bends(events)
    if got != want:
        for a, b in zip(got, want):
            if a != b:
                fail("Ardour's capture and the probe differ: %s against %s" % (a, b))
        fail("Ardour's capture has %d notes, the probe %d" % (len(got), len(want)))
    print("probe: the same %d notes and bends" % len(got))


def check_reload(log, row, first, second):
    reloaded = [line for line in log.splitlines() if line.startswith("RELOADED ")]
    if len(reloaded) < len(row["set"]) or any(not line.endswith(" ok") for line in reloaded):
        fail("parameters after the reload:\n" + "\n".join(reloaded))
    # The same notes, bends and dumps from the events on; what the instance
    # sent while the session opened has offsets of its own.
    start = min(o for o, _ in parse(notes_script())) // 2
    def kept(events):
        return [(o, m) for o, m in events if o >= start and (m[0] & 0xF0 in (0x80, 0x90, 0xE0) or m[0] == 0xF0)]
    if kept(first) != kept(second):
        fail("the capture after the reload differs from the first")
    def controllers(events):
        return sum(1 for _, m in events if m[0] & 0xF0 == 0xB0)
    if controllers(second) > controllers(first):
        fail("%d controllers after the reload, %d before" % (controllers(second), controllers(first)))
    print("reload: %d parameters back, the same %d events" % (len(reloaded), len(kept(first))))


def check_order(events, row):
    if not events:
        fail("nothing captured")
    offsets = [o for o, _ in events]
    if any(b < a for a, b in zip(offsets, offsets[1:])):
        fail("offsets decrease")
    ons = [i for i, (_, m) in enumerate(events) if m[0] & 0xF0 == 0x90 and len(m) > 2 and m[2] > 0]
    if len(ons) != 16:
        fail("%d note-ons captured, 16 expected" % len(ons))
    if row.get("dump"):
        dumps = [i for i, (_, m) in enumerate(events) if m[0] == 0xF0]
        if not dumps or dumps[0] > ons[0]:
            fail("the first dump does not come before the first note")
    if row.get("bends"):
        for i in ons:
            before = events[i - 1][1] if i > 0 else []
            if not before or before[0] != (0xE0 | (events[i][1][0] & 15)) or events[i - 1][0] != events[i][0]:
                fail("note-on %d has no bend right before it at its offset" % i)
    # Each retuned note sits at its input's offset.
    wanted = sorted(o for o, m in parse(notes_script()) if m[0] == 0x90)
    got = sorted(events[i][0] for i in ons)
    if wanted != got:
        fail("note offsets %s, expected %s" % (got, wanted))


def measure_with_timidity(events, table, work):
    """Renders the capture as a Standard MIDI File and measures each single note against an untuned render
    of the 12-TET key nearest the pitch it should sound at (the samples' own detune cancels)."""
    if not shutil.which("timidity"):
        print("SKIP: timidity is not installed")
        sys.exit(77)
    sys.path.insert(0, os.path.join(TOOLS, "mts"))
    import pitch  # noqa: E402
    from smf import Smf  # noqa: E402
    dumps = [(o, bytes(m)) for o, m in events if m[0] == 0xF0]
    notes = [(o, m) for o, m in parse(notes_script())[:26]]
    # timidity leaves out the silence before the first sound: the first note goes at 0.1 s.
    shift = min(o for o, _ in notes) - RATE // 10
    ons = [(o - shift, m[1]) for o, m in notes if m[0] == 0x90]

    def nearest(f):
        return int(math.floor(12.0 * math.log2(f / 440.0) + 69.5))

    def render(tuned, keys):
        out = []
        if tuned:
            out += [(0, d) for _, d in dumps]
            for cc in ([0xB0, 101, 0], [0xB0, 100, 3], [0xB0, 6, 0]):  # RPN 3: tuning program 0
                out.append((100, bytes(cc)))
        out.append((200, bytes([0xC0, 19])))
        for (on, _), key in zip(ons, keys):
            out += [(on, bytes([0x90, key, 100])), (on + round(0.7 * RATE), bytes([0x80, key, 0]))]
        mid = os.path.join(work, "tuned.mid" if tuned else "plain.mid")
        wav = mid[:-4] + ".wav"
        Smf.from_text_events(out, RATE).write(mid)
        subprocess.run(["timidity", "-Ow", "-EFchorus=0", "-EFreverb=0", "-EFdelay=0", "-s", str(RATE), "-o", wav,
                        mid], capture_output=True, check=True)
        sr, x = pitch.read_wav_mono(wav)
        return [pitch.fundamental(x, sr, on / RATE + 0.2, on / RATE + 0.65) for on, _ in ons]

    if not dumps:
        fail("no bulk dump captured")
    keys = [k for _, k in ons]
    # Captured notes must be the played keys, unchanged.
    captured = [m[1] for _, m in events if m[0] & 0xF0 == 0x90 and m[2] > 0][:len(keys)]
    if captured != keys:
        fail("the notes were changed: %s" % captured)
    reference = [nearest(table[k]) for k in keys]
    plain, tuned = render(False, reference), render(True, keys)
    bad = []
    for key, ref, p, t in zip(keys, reference, plain, tuned):
        want = 1200 * math.log2(table[key] / (440.0 * 2 ** ((ref - 69) / 12)))
        got = 1200 * math.log2(t / p)
        print("key %d: %+.2f c from key %d, table %+.2f c" % (key, got, ref, want))
        if abs(got - want) > TOLERANCE:
            bad.append("key %d: %+.2f c" % (key, got - want))
    if bad:
        fail("notes off the table by more than %.0f cents: %s" % (TOLERANCE, ", ".join(bad)))


def measure(render_input, row, table, work):
    cmd = [PYTHON, os.path.join(TOOLS, "mts", "render_and_measure.py"), "--events", render_input, "--json",
           "--render", "isolate"]
    if row.get("select"):
        cmd += ["--select-tuning", row["select"]]
    run = subprocess.run(cmd, capture_output=True, text=True, timeout=scaled(240))
    if run.returncode not in (0, 1):
        fail("render_and_measure exited %d: %s" % (run.returncode, run.stderr[-2000:]))
    notes = json.loads(run.stdout)["notes"]
    if len(notes) != 16:
        fail("%d notes measured, 16 expected" % len(notes))
    keys = list(range(36, 97, 5)) + [60, 64, 67]
    starts = sorted({round(n["start_s"], 2) for n in notes})
    bad = []
    # Notes in start order; the chord's three share a start and are matched by pitch.
    by_start = {}
    for n in notes:
        by_start.setdefault(round(n["start_s"], 2), []).append(n["hz"])
    expected = {}
    for i, key in enumerate(keys[:13]):
        expected.setdefault(starts[i], []).append(table[key])
    expected.setdefault(starts[13], []).extend(table[k] for k in keys[13:])
    for start in starts:
        for got, want in zip(sorted(by_start[start]), sorted(expected[start])):
            cents = 1200 * math.log2(got / want)
            print("%.2f s: %.3f Hz, table %.3f Hz, %+.2f c" % (start, got, want, cents))
            if abs(cents) > TOLERANCE:
                bad.append("%.2f s: %+.2f c" % (start, cents))
    if bad:
        fail("notes off the table by more than %.0f cents: %s" % (TOLERANCE, ", ".join(bad)))


if __name__ == "__main__":
    sys.exit(main())
