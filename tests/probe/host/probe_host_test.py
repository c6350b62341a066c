#!/usr/bin/env python3
"""The probe bundle in the real host (Ardour): scan, and a headless session that
sets parameters, plays MIDI through the probe, captures its output, saves,
reloads, and decodes the state the host saved."""
import base64
import json
import math
import os
import re
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET
import zlib

BLOCK = 1024  # the dummy backend's block size


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def run(cmd, env=None):
    try:
        result = subprocess.run(cmd, capture_output=True, text=True, env=env, timeout=120)
    except subprocess.TimeoutExpired:
        fail("%s did not finish within 120 s" % os.path.basename(cmd[0]))
    if result.returncode != 0:
        print(result.stdout)
        print(result.stderr)
        fail("%s exited %d" % (os.path.basename(cmd[0]), result.returncode))
    return result.stdout


def read_events(path):
    events = []
    with open(path) as f:
        for line in f:
            line = line.split("#")[0].split()
            if line:
                events.append((int(line[0]), [int(b, 16) for b in line[1:]]))
    return events


def check_scan(tools, work, bundle):
    out = run([tools + "/ardour/scan.sh", "--work", work, bundle])
    info = ET.fromstring(out[out.index("<VST3Cache"):out.index("</VST3Cache>") + len("</VST3Cache>")]).find("VST3Info")
    if info is None:
        fail("no class in the scan")
    expected = {"uid": "56534558717670536F7276616E652050", "name": "Sorvane Probe", "vendor": "QuexSound",
                "version": "1.10", "sdk-version": "VST 3.6.9", "n_inputs": "2", "n_outputs": "2",
                "n_midi_inputs": "1", "n_midi_outputs": "1"}
    for key, value in expected.items():
        if info.get(key) != value:
            fail("scan %s=%r, expected %r" % (key, info.get(key), value))
    print("scan ok")


def decode_component_state(session_file, uid):
    text = open(session_file).read()
    match = re.search(r"<chunk>([^<]+)</chunk>", text)
    if not match:
        fail("no state chunk in the saved session")
    data = base64.b64decode(match.group(1))
    if data[:4] != b"VST3" or data[8:40].decode() != uid:
        fail("saved state does not start with the preset header of this class")
    (list_offset,) = struct.unpack_from("<q", data, 40)
    if data[list_offset:list_offset + 4] != b"List":
        fail("saved state has no chunk list")
    (count,) = struct.unpack_from("<i", data, list_offset + 4)
    for i in range(count):
        entry = list_offset + 8 + i * 20
        ident = data[entry:entry + 4]
        offset, size = struct.unpack_from("<qq", data, entry + 4)
        if ident == b"Comp":
            return data[offset:offset + size]
    fail("saved state has no component state")


def chunk_json(chunk):
    """The JSON of a state chunk: text and NUL, or "ZIP " and a zlib stream of them."""
    if chunk[:4] == b"ZIP ":
        chunk = zlib.decompress(chunk[4:])
    return json.loads(chunk.split(b"\0", 1)[0].decode())


def check_session(tools, work, bundle, source):
    events_file = os.path.join(source, "events.txt")
    capture = os.path.join(work, "capture.txt")
    log = os.path.join(work, "probe.log")
    for path in (capture, log):
        if os.path.exists(path):
            os.remove(path)
    env = dict(os.environ, SORVANE_PROBE_LOG=log)
    out = run([tools + "/ardour/session.sh", "--work", work, "--replace", "--bundle", bundle,
               "--plugin", "Sorvane Probe", "--set", "Gain=-12", "--set", "Steps=3", "--set", "Bypass=1",
               "--set", "Cutoff=2000", "--expect", "Gain=-12:0.01", "--expect", "Steps=3",
               "--events", events_file, "--capture", capture, "--reload"], env)
    print(out)
    reloaded = [l for l in out.splitlines() if l.startswith("RELOADED label=")]
    if len(reloaded) != 4 or not all(l.endswith(" ok") for l in reloaded):
        fail("parameters did not come back after the reload")

    sent = read_events(events_file)
    notes = [(o, b) for o, b in sent if b[0] & 0xF0 in (0x80, 0x90)]
    echoed = [(o, [b[0], b[1] + 12, b[2]]) for o, b in notes]
    captured = read_events(capture)
    if captured != echoed:
        fail("captured %r, expected the notes an octave up %r" % (captured, echoed))

    lines = open(log).read().splitlines()
    expected_lines = []
    for offset, b in sent:
        text = " ".join("%02X" % x for x in b)
        if b[0] == 0xF0:
            expected_lines.append("sysex " + text)
        elif b[0] & 0xF0 in (0x80, 0x90):
            expected_lines.append("midi %s delta=%d detune=0 audio" % (text, offset % BLOCK))
        else:  # controllers, bend and pressure arrive through the controller mapping, at the block start
            expected_lines.append("midi %s delta=0 detune=0 audio" % " ".join("%02X" % x for x in (b + [0])[:3]))
    for line in expected_lines:
        if line not in lines:
            fail("the probe did not log %r; it logged:\n%s" % (line, "\n".join(lines)))
    if "state loaded" not in lines:
        fail("the reloaded probe did not load its state")

    state = chunk_json(decode_component_state(os.path.join(work, "session", "session.ardour"),
                                              "56534558717670536F7276616E652050"))
    values = state["presets"][0]["parameters"]
    cutoff = math.log(2000 / 20) / math.log(20000 / 20)  # law 1 over 20..20000 Hz
    expected = {"kGain": 48 / 72, "kSteps": 0.6, "kBypass": 1.0, "kCutoff": cutoff}
    if any(abs(values.get(k, -1) - v) > 1e-4 for k, v in expected.items()):
        fail("the saved state does not hold the probe's values: %r" % state)
    print("session ok")


def main():
    mode, bundle, work = sys.argv[1], sys.argv[2], sys.argv[3]
    tools = os.environ.get("SORVANE_HOST_TOOLS_DIR") or os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "hosts")
    os.makedirs(work, exist_ok=True)
    if mode == "scan":
        check_scan(tools, work, bundle)
    else:
        check_session(tools, work, bundle, os.path.dirname(os.path.abspath(__file__)))


if __name__ == "__main__":
    main()
