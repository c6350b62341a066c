#!/usr/bin/env python3
"""Pitch-bend values of the client against an independent model of its
formulas: channel bend (retune, wheel, MPE wheel in tuning steps with keys held
at the keyboard's ends) and the 14-bit value, over tunings x instrument ranges x
retune types x methods x wheels. The probe's values must equal the model's
exactly, stay in 0..16383, and within range land within one step of the pitch.

usage: check_bend_model.py SORVANE_PROBE"""
import math
import os
import subprocess
import sys
import tempfile

BLOCK = 64
LN2 = math.log(2.0)


def tet(k):
    return 440.0 * math.pow(2.0, (k - 69) / 12.0)


def usable(f, k):
    return f if (math.isfinite(f) and f > 0.0) else tet(k & 127)


TUNINGS = {
    "12tet": [tet(k) for k in range(128)],
    "19edo": [261.6255653005986 * math.pow(2.0, (k - 60) / 19.0) for k in range(128)],
    "31edo": [261.6255653005986 * math.pow(2.0, (k - 60) / 31.0) for k in range(128)],
    "plus50": [tet(k) * (math.pow(2.0, 50 / 1200.0) if k == 60 else 1.0) for k in range(128)],
    "above127": [tet(k + 40) for k in range(128)],
    "below0": [tet(k - 40) for k in range(128)],
    "nan0": [float("nan") if k == 60 else 0.0 if k == 61 else -5.0 if k == 62 else tet(k) * 1.003 for k in range(128)],
}
RANGES = [(0, 0), (1, 1), (2, 2), (12, 12), (24, 24), (48, 48), (96, 96), (2, 12)]
WHEELS = [0, 1, 8191, 8192, 16383]
WHEEL_RANGES = [0, 2, 48]
KEYS = [0, 1, 59, 60, 61, 62, 69, 126, 127]


def semitones(f):
    return 12.0 * math.log2(f / 440.0) + 69.0


def nearest_semitone(f):
    x = semitones(f)
    x = 0.0 if not x >= 0.0 else (127.0 if x > 127.0 else x)
    return int(math.floor(x + 0.5))


def find_nearest_index(values, x):
    """Exact match by binary search, else the nearer neighbour, a tie going low."""
    lo, hi = 0, len(values) - 1
    while lo <= hi:
        mid = (lo + hi) // 2
        if values[mid] == x:
            return mid
        if values[mid] < x:
            lo = mid + 1
        else:
            hi = mid - 1
    if lo == 0:
        return 0
    c = min(lo, len(values) - 1)
    return c - 1 if values[c] - x >= x - values[c - 1] else c


class Model:
    def __init__(self, target, instrument, mts):
        self.t = [usable(target[k], k) for k in range(128)]
        self.inv12 = [1.0 / tet(k) for k in range(128)]
        inst = [usable(instrument[k], k) for k in range(128)]
        self.inv_inst = [1.0 / f for f in inst]
        self.sorted_key = sorted(range(128), key=lambda k: inst[k])  # stable
        self.sorted_hz = [inst[k] for k in self.sorted_key]
        self.mts = mts

    def output_key(self, k, note_plus):
        if not note_plus:
            return k
        if self.mts:
            return self.sorted_key[find_nearest_index(self.sorted_hz, self.t[k])]
        return nearest_semitone(self.t[k])

    def retune(self, d, q):
        if self.mts:
            e = math.log(self.inv_inst[d] * self.t[d]) * 12.0 / LN2
            return e - 12.0 * math.log2(self.inv_inst[d] / self.inv_inst[q])
        e = math.log(self.inv12[d] * self.t[d]) * 12.0 / LN2
        return e - (q - d)

    def mpe_wheel(self, q, w):
        m = self.t[q]
        fw = math.floor(w)
        clamp = lambda x: 0 if x < 0 else (127 if x > 127 else int(x))
        a = 12.0 * math.log2(self.t[clamp(q + fw)] / m)
        b = 12.0 * math.log2(self.t[clamp(q + math.ceil(w))] / m)
        return a + (w - fw) * (b - a)


def wheel_semitones(w, up, down):
    return -(8192 - w) * down / 8192.0 if w < 8192 else (w - 8192) * up / 8191.0


def bend_value(d, up, down):
    if not math.isfinite(d):
        return 8192
    if d < -down:
        d = -down
    if d > up:
        d = up
    if d < 0.0:
        if down == 0:
            return 8192
        v = 8192.0 + d * 8192.0 / down
    else:
        if up == 0:
            return 8192
        v = 8192.0 + d * 8191.0 / up
    v = math.trunc(v)
    return 0 if v < 0 else (16383 if v > 16383 else v)


def run_probe(probe, lines, folder):
    path = os.path.join(folder, "grid.script")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    out = subprocess.run([probe, "client", path, "--block", str(BLOCK), "--rate", "48000"],
                         capture_output=True, text=True, timeout=120)
    if out.returncode != 0:
        raise RuntimeError(out.stderr)
    events = {}
    for line in out.stdout.splitlines():
        body = line.split("#")[0].split()
        events.setdefault(int(body[0]), []).append([int(b, 16) for b in body[1:]])
    return events


def write_tuning(folder, name, hz):
    path = os.path.join(folder, name + ".txt")
    with open(path, "w") as f:
        f.write("\n".join(repr(x) for x in hz) + "\n")
    return path


def check_value(problems, where, got, want, d, up, down):
    if got != want:
        problems.append("%s: probe %d, model %d" % (where, got, want))
    if not 0 <= got <= 16383:
        problems.append("%s: %d outside 0..16383" % (where, got))
    if math.isfinite(d) and -down <= d <= up and (d < 0 and down > 0 or d >= 0 and up > 0):
        step = (down / 8192.0) if d < 0 else (up / 8191.0)
        back = (got - 8192) * step
        if abs(back - d) > step * 1.000001:
            problems.append("%s: %d is %.6f semitones, pitch %.6f" % (where, got, back, d))


def grid(probe, folder, tname, mts):
    """Poly, all 16 channels: wheel on channel 1 then one note per key."""
    problems = []
    lines = []
    b = 0
    if mts:
        # The instrument is told 19-EDO by a dump, then the target moves on.
        lines += ["0 set RetuningMethod=1", "0 set SysexPB=1", "0 set AutoSendSysex=0",
                  "0 tune " + write_tuning(folder, "inst", TUNINGS["19edo"]), "0 set SendDump=1"]
        b = 2
    # The first event after the mode change takes the new channel set (a reset).
    lines += ["%d set VoiceMode=1" % (b * BLOCK), "%d tune %s" % (b * BLOCK, write_tuning(folder, tname, TUNINGS[tname])),
              "%d B0 07 64" % ((b + 1) * BLOCK)]
    b += 12  # past the throttled refresh that follows the tuning change
    model = Model(TUNINGS[tname], TUNINGS["19edo"] if mts else TUNINGS["12tet"], mts)
    plan = []
    for up, down in RANGES:
        for note_plus in (0, 1):
            for wr in WHEEL_RANGES:
                for w in WHEELS:
                    s = b * BLOCK
                    lines += ["%d set InstPBUpRange=%d" % (s, up), "%d set InstPBDownRange=%d" % (s, down),
                              "%d set RetuneType=%d" % (s, note_plus), "%d set PBUpRange=%d" % (s, wr),
                              "%d set PBDownRange=%d" % (s, wr), "%d panic 1" % s]
                    n = s + BLOCK
                    lines.append("%d E0 %02X %02X" % (n, w & 0x7F, w >> 7))
                    for i, k in enumerate(KEYS):
                        lines.append("%d 90 %02X 64" % (n + 2 + 2 * i, k))
                        lines.append("%d 80 %02X 00" % (n + 2 * BLOCK + i, k))
                    plan.append((n, up, down, note_plus, wr, w))
                    b += 4
    events = run_probe(probe, lines, folder)
    for n, up, down, note_plus, wr, w in plan:
        h = wheel_semitones(w, wr, wr)
        where = "%s %s range %d/%d %s wheel %d@%d" % (tname, "MTS" if mts else "PB", up, down,
                                                       "Note+PB" if note_plus else "PB only", w, wr)
        wheel_out = [e for e in events.get(n, []) if e[0] & 0xF0 == 0xE0]
        if len(wheel_out) != 16:
            problems.append("%s: %d wheel bends" % (where, len(wheel_out)))
        for e in wheel_out:
            check_value(problems, where + " wheel", e[1] | e[2] << 7, bend_value(h, up, down), h, up, down)
        for i, k in enumerate(KEYS):
            out = events.get(n + 2 + 2 * i, [])
            if len(out) != 2 or out[0][0] & 0xF0 != 0xE0 or out[1][0] & 0xF0 != 0x90 or out[0][0] & 15 != out[1][0] & 15:
                problems.append("%s key %d: expected a bend and its note, got %s" % (where, k, out))
                continue
            q = model.output_key(k, note_plus)
            if out[1][1] != q:
                problems.append("%s key %d: output key %d, model %d" % (where, k, out[1][1], q))
            d = model.retune(k, q) + h
            check_value(problems, "%s key %d" % (where, k), out[0][1] | out[0][2] << 7, bend_value(d, up, down), d, up, down)
    return problems, len(plan)


def mpe(probe, folder, tname):
    """MPE with Receive: wheels in tuning steps near keys 0 and 127."""
    problems = []
    lines = ["0 set VoiceMode=2", "0 set MPEReceive=1", "0 set InstPBUpRange=96", "0 set InstPBDownRange=96",
             "0 set PBUpRange=48", "0 set PBDownRange=48",
             "0 tune " + write_tuning(folder, tname, TUNINGS[tname])]
    model = Model(TUNINGS[tname], TUNINGS["12tet"], False)
    channels = {1: 0, 2: 1, 3: 126, 4: 127}
    plan = []
    n = 2 * BLOCK
    for ch, k in channels.items():
        lines.append("%d %02X %02X 64" % (n + ch * 2, 0x90 | ch, k))
    t = n + BLOCK
    for w in [0, 1, 4000, 8191, 8192, 8300, 12000, 16383]:
        for ch, k in channels.items():
            lines.append("%d %02X %02X %02X" % (t, 0xE0 | ch, w & 0x7F, w >> 7))
            plan.append((t + 1, ch, k, w))
            t += 3
        t = (t // BLOCK + 1) * BLOCK
    events = run_probe(probe, lines, folder)
    for at, ch, k, w in plan:
        where = "%s MPE channel %d key %d wheel %d" % (tname, ch + 1, k, w)
        out = [e for e in events.get(at, []) if e[0] == 0xE0 | ch]
        if len(out) != 1:
            problems.append("%s: %d bends" % (where, len(out)))
            continue
        d = model.retune(k, k) + model.mpe_wheel(k, wheel_semitones(w, 48, 48))
        check_value(problems, where, out[0][1] | out[0][2] << 7, bend_value(d, 96, 96), d, 96, 96)
    return problems, len(plan)


def main():
    probe = sys.argv[1]
    problems = []
    count = 0
    with tempfile.TemporaryDirectory() as folder:
        for tname in TUNINGS:
            for mts in (False, True):
                p, c = grid(probe, folder, tname, mts)
                problems += p
                count += c
            p, c = mpe(probe, folder, tname)
            problems += p
            count += c
    for p in problems[:40]:
        print(p)
    print("%d configurations, %d problems" % (count, len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
