"""Reference builder of tuning messages, written from the published layouts:
the MIDI Tuning Standard (bulk dump 01/04 with checksum, single note 02/07,
scale/octave 05/06 and 08/09 with channel mask, real-time forms), the Waldorf
tuning table dump and single-key message, and the Yamaha FB-01 note message.
Independent of the C++ builders; used to check them byte for byte."""

import math


def tet(k):
    return 440.0 * 2.0 ** ((k - 69) / 12.0)


def usable(f, k):
    return f if (math.isfinite(f) and f > 0.0) else tet(k)


def fractional_key(f):
    """Key number of f as a real number (69 = A 440)."""
    return 12.0 * math.log2(f / 440.0) + 69.0


def clamp(x, lo, hi):
    return lo if not x >= lo else (hi if x > hi else x)


def semitones_from_tet(f, k):
    inv = 1.0 / tet(k)
    v = math.log(f * inv) * 12.0 / math.log(2.0)
    return v if math.isfinite(v) else 0.0


def mts_entry(f):
    """Semitone, MSB, LSB of one frequency (xx yy zz of the standard)."""
    x = fractional_key(f)
    semitone = int(math.floor(clamp(x, 0.0, 127.0)))
    frac = clamp(x - semitone, 0.0, 1.0)
    v = int(math.floor(frac * 16384.0 + 0.5))
    if v >= 16384 and semitone < 127:
        semitone, v = semitone + 1, 0
    if semitone == 127:
        v = min(v, 16382)  # 7F 7F 7F would mean "no change"
    return [semitone, (v >> 7) & 0x7F, v & 0x7F]


def name_bytes(name):
    text = "".join(c if 0x20 <= ord(c) < 0x7F else "?" for c in (name or ""))
    raw = text.encode("ascii")[:16]
    return list(raw) + [0] * (16 - len(raw))


class Settings:
    def __init__(self, **kw):
        self.device = 1
        self.bank = 0
        self.program = 0
        self.realtime = False
        self.two_byte = False
        self.limit = 1
        self.fixed_checksum = False
        self.chan_lo = 0
        self.chan_hi = 15
        self.model = 0  # 0 Wave, 1 Microwave I
        self.name = ""
        self.tet = False
        self.__dict__.update(kw)


def checksum(body, s):
    if s.fixed_checksum:
        return 0x7F
    x = 0
    for b in body:
        x ^= b
    return x & 0x7F


def bulk(hz, s):
    sub = [0x04, s.bank - 1] if s.bank else [0x01]
    body = [0x7E, s.device - 1, 0x08] + sub + [s.program]
    body += name_bytes("12-TET" if s.tet else s.name)
    for k in range(128):
        body += [k, 0, 0] if s.tet else mts_entry(usable(hz[k], k))
    return [0xF0] + body + [checksum(body, s), 0xF7]


def single_notes(hz, s, keys=None):
    keys = list(range(128)) if keys is None else sorted(keys)
    if s.bank:
        head = [0x7F if s.realtime else 0x7E, s.device - 1, 0x08, 0x07, s.bank - 1, s.program]
    else:
        head = [0x7F, s.device - 1, 0x08, 0x02, s.program]
    out = []
    for i in range(0, len(keys), s.limit):
        chunk = keys[i:i + s.limit]
        msg = [0xF0] + head + [len(chunk)]
        for k in chunk:
            msg += [k] + ([k, 0, 0] if s.tet else mts_entry(usable(hz[k], k)))
        out.append(msg + [0xF7])
    return out


def scale_octave_data(hz, s):
    data = []
    for k in range(60, 72):
        c = 0.0 if s.tet else semitones_from_tet(usable(hz[k], k), k) * 100.0
        # Whole cents; a rounding error short of a cent keeps the cent.
        c = math.trunc(c + math.copysign(1e-6, c))
        if s.two_byte:
            c = clamp(c, -100.0, 100.0)
            # The step at or below the value (c is whole, so c x 8191 is exact).
            v = int(math.floor(8192.0 + c * (8192.0 if c < 0 else 8191.0) / 100.0))
            data += [(v >> 7) & 0x7F, v & 0x7F]
        else:
            data.append(64 + int(clamp(c, -64.0, 63.0)))
    return data


def scale_octave(hz, s):
    body = [0x7E, s.device - 1, 0x08, 0x06 if s.two_byte else 0x05, s.bank - 1 if s.bank else 0, s.program]
    body += name_bytes("12-TET" if s.tet else s.name) + scale_octave_data(hz, s)
    return [0xF0] + body + [checksum(body, s), 0xF7]


def channel_mask(s):
    chans = [c for c in range(16) if s.chan_lo <= c <= s.chan_hi] or list(range(16))
    ff = sum(1 << (c - 14) for c in chans if c >= 14)
    gg = sum(1 << (c - 7) for c in chans if 7 <= c < 14)
    hh = sum(1 << c for c in chans if c < 7)
    return [ff, gg, hh]


def scale_octave_masked(hz, s):
    msg = [0xF0, 0x7F if s.realtime else 0x7E, s.device - 1, 0x08, 0x09 if s.two_byte else 0x08]
    return msg + channel_mask(s) + scale_octave_data(hz, s) + [0xF7]


def nearest(f):
    return int(math.floor(clamp(fractional_key(f), 0.0, 127.0) + 0.5))


def waldorf_fine(f, model):
    d = clamp(fractional_key(f) - nearest(f), -0.5, 0.5)
    if model == 0:
        return int(math.floor(64.0 + clamp(d * 100.0, -50.0, 50.0) + 0.5))
    u = d + 0.5
    v = math.trunc(u * 128.0) if u <= 0.5 else math.trunc((2.0 * u - 1.0) * 63.0 + 64.0)
    return v & 0x7F


def waldorf_dump(hz, s):
    table = min(3, s.program)
    msg = [0xF0, 0x3E, 0x03 if s.model == 0 else 0x00, s.device - 1, 0x05 if s.model == 0 else 0x46, table]
    data = []
    for k in range(128):
        if s.tet:
            data += [k, 0x40]
        else:
            f = usable(hz[k], k)
            data += [nearest(f), waldorf_fine(f, s.model)]
    return msg + data + [(table + sum(data)) & 0x7F, 0xF7]


def waldorf_key(hz, s, k, part):
    f = usable(hz[k], k)
    table = min(3, s.program)
    n = 2 * k + part
    a1, a2 = (n >> 7) & 0x7F, n & 0x7F
    value = nearest(f) if part == 0 else waldorf_fine(f, 1)
    return [0xF0, 0x3E, 0x00, s.device - 1, 0x63, table, a1, a2, value, (table + a1 + a2 + value) & 0x7F, 0xF7]


def fb01_note(hz, k, channel, velocity, tet_flag=False):
    f = tet(k) if tet_flag else usable(hz[k], k)
    o = nearest(f)
    u = (0.0 if tet_flag else semitones_from_tet(f, k)) - (o - k)
    if u < 0:
        if o == 0:
            u = 0.0
        else:
            o, u = o - 1, u + 1.0
    frac = min(99, math.trunc(clamp(u * 100.0, 0.0, 99.0) + 1e-6))
    return [0xF0, 0x43, 0x75, 0x70, 0x10 | (channel & 0x0F), min(max(o, 0), 127), frac, velocity, 0xF7]


def dump(hz, s, kind):
    """Messages of a whole dump of one kind, as the client sends them."""
    if kind in ("bulk", "bulk+single"):
        return [bulk(hz, s)]
    if kind == "single":
        return single_notes(hz, s)
    if kind == "scale-oct":
        return [scale_octave(hz, s)]
    if kind == "scale-oct-ext":
        return [scale_octave_masked(hz, s)]
    if kind == "waldorf":
        return [waldorf_dump(hz, s)]
    raise ValueError(kind)
