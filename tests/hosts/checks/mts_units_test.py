#!/usr/bin/env python3
"""smf.py and pitch.py without a synthesizer: MIDI file reading and writing,
the event text format, and the pitch of known signals (numpy and pure Python)."""
import math
import os
import struct
import sys
import tempfile
import unittest
import wave

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.environ.get("SORVANE_HOST_TOOLS_DIR", os.path.dirname(HERE)), "mts"))
import pitch  # noqa: E402
import smf  # noqa: E402
from smf import Smf, SmfError, parse_event_text  # noqa: E402


def track(body):
    return b"MTrk" + struct.pack(">I", len(body)) + body


def header(fmt, ntracks, division):
    return b"MThd" + struct.pack(">IHHH", 6, fmt, ntracks, division)


class TempFile:
    def __init__(self, data=None):
        fd, self.path = tempfile.mkstemp(suffix=".mid")
        with os.fdopen(fd, "wb") as f:
            if data is not None:
                f.write(data)

    def __enter__(self):
        return self.path

    def __exit__(self, *exc):
        os.remove(self.path)


class VariableLengthNumbers(unittest.TestCase):
    def test_round_trip_at_the_byte_boundaries(self):
        for n in (0, 0x7F, 0x80, 0x3FFF, 0x4000, 0x1FFFFF, 0x200000, 0x0FFFFFFF):
            data = smf.vlq(n)
            self.assertEqual(smf._read_vlq(data, 0), (n, len(data)), n)
        self.assertEqual(smf.vlq(0x80), b"\x81\x00")

    def test_bad_numbers(self):
        with self.assertRaises(SmfError):
            smf.vlq(-1)
        with self.assertRaises(SmfError):      # five bytes
            smf._read_vlq(b"\x81\x81\x81\x81\x01", 0)
        with self.assertRaises(SmfError):      # cut off
            smf._read_vlq(b"\x81", 0)


class MidiFiles(unittest.TestCase):
    def test_written_file_reads_back(self):
        events = [(0, bytes([0xFF, 0x51, 0x07, 0xA1, 0x20])),
                  (0, bytes([0xF0, 0x7F, 0x7F, 0x08, 0x02, 0x00, 0x01, 0x45, 0x45, 0x40, 0x00, 0xF7])),
                  (10, bytes([0x90, 0x45, 0x64])), (10, bytes([0xB0, 0x07, 0x50])),
                  (200, bytes([0xE0, 0x00, 0x60])), (480, bytes([0x80, 0x45, 0x00]))]
        s = Smf(96, events)
        with TempFile() as path:
            s.write(path)
            back = Smf.read(path)
        self.assertEqual(back.division, 96)
        self.assertEqual([e for e in back.events if e[1][:2] != b"\xFF\x2F"], events)

    def test_tracks_merge_in_time_order_with_running_status_and_tempo_changes(self):
        # tempo track: 60 bpm, 120 bpm from tick 96; note track with running status
        t0 = b"\x00\xFF\x51\x03\x0F\x42\x40\x60\xFF\x51\x03\x07\xA1\x20\x00\xFF\x2F\x00"
        t1 = b"\x00\x90\x45\x64\x60\x45\x00\x60\x48\x64\x81\x40\x48\x00\x00\xFF\x2F\x00"
        junk = b"XFIR" + struct.pack(">I", 3) + b"abc"     # unknown chunks are skipped
        with TempFile(header(1, 2, 96) + junk + track(t0) + track(t1)) as path:
            s = Smf.read(path)
        notes = [(t, e.hex()) for t, e in s.events if e[0] & 0xF0 == 0x90]
        self.assertEqual(notes, [(0, "904564"), (96, "904500"), (192, "904864"), (384, "904800")])
        sec = s.tick_to_seconds()
        self.assertEqual([sec(t) for t, _ in notes], [0.0, 1.0, 1.5, 2.5])

    def test_smpte_division(self):
        s = Smf((0x100 - 25) << 8 | 40, [])        # 25 frames per second, 40 ticks per frame
        self.assertAlmostEqual(s.tick_to_seconds()(1000), 1.0)

    def test_damaged_files_are_errors(self):
        good = b"\x00\x90\x45\x64\x60\x80\x45\x00\x00\xFF\x2F\x00"
        cases = {
            "not a MIDI file": b"RIFF" + bytes(20),
            "short header": b"MThd\x00\x00",
            "format 3": header(3, 1, 96) + track(good),
            "track missing": header(0, 2, 96) + track(good),
            "track cut": header(0, 1, 96) + track(good)[:-4],
            "data before status": header(0, 1, 96) + track(b"\x00\x45\x64"),
            "sysex cut": header(0, 1, 96) + track(b"\x00\xF0\x10\x7E\x01"),
            "meta cut": header(0, 1, 96) + track(b"\x00\xFF\x01\x10abc"),
            "event missing": header(0, 1, 96) + track(b"\x00"),
        }
        for name, data in cases.items():
            with self.subTest(name), TempFile(data) as path:
                with self.assertRaises(SmfError):
                    Smf.read(path)


class EventText(unittest.TestCase):
    def test_forms(self):
        text = """
            # comment line
            0      F0 7F 7F 08 02 00 01 45 45 40 00 F7   # single-note change
            100    b0 65 00
            2ms    0x90 0x45 0x64
            1.5s   F07F7F0901F7
            10     80 45 00
        """
        got = parse_event_text(text, 48000)
        self.assertEqual([(o, b.hex()) for o, b in got],
                         [(0, "f07f7f08020001454540 00f7".replace(" ", "")), (10, "804500"), (96, "904564"),
                          (100, "b06500"), (72000, "f07f7f0901f7")])

    def test_errors_name_the_line(self):
        for line, message in (("x 90 45 64", "bad time"), ("inf 90 45 64", "bad time"), ("nan 90", "bad time"),
                              ("-5 90 45 64", "negative time"), ("0 9", "first byte must be a status byte"), ("0 123", "bad byte"),
                              ("0 GG", "bad byte"), ("0", "no bytes"), ("3s", "no bytes")):
            with self.subTest(line):
                with self.assertRaisesRegex(SmfError, "^ev:2: " + message):
                    parse_event_text("0 90 45 64\n" + line, 48000, "ev")

    def test_text_events_become_a_file_at_their_seconds(self):
        for rate in (48000, 44100):
            s = Smf.from_text_events([(rate, b"\x90\x45\x64"), (rate // 2, b"\x80\x45\x00")], rate)
            sec = s.tick_to_seconds()
            self.assertEqual([(sec(t), e[0]) for t, e in s.events if e[0] != 0xFF], [(0.5, 0x80), (1.0, 0x90)])


def tone(freqs_and_levels, sr=48000, seconds=0.5):
    n = int(sr * seconds)
    return [sum(a * math.sin(2 * math.pi * f * k / sr) for f, a in freqs_and_levels) for k in range(n)]


class Pitch(unittest.TestCase):
    methods = ["python"] + (["numpy"] if pitch.np is not None else [])

    def test_sine(self):
        x = tone([(441.3, 0.5)])
        for m in self.methods:
            with self.subTest(m):
                self.assertAlmostEqual(pitch.fundamental(x, 48000, 0, 0.5, method=m), 441.3, delta=0.01)

    def test_weak_fundamental_under_strong_harmonics(self):
        # Organ-like: the second harmonic is the strongest peak, the fundamental is still found.
        x = tone([(220.0, 0.2), (440.0, 0.6), (660.0, 0.3)])
        for m in self.methods:
            with self.subTest(m):
                self.assertAlmostEqual(pitch.fundamental(x, 48000, 0, 0.5, method=m), 220.0, delta=0.01)

    def test_window_too_short(self):
        with self.assertRaises(ValueError):
            pitch.fundamental(tone([(440, 0.5)]), 48000, 0.1, 0.1 + 100 / 48000)

    def test_wav_channels_are_averaged_and_only_16_bit_is_read(self):
        fd, path = tempfile.mkstemp(suffix=".wav")
        os.close(fd)
        try:
            with wave.open(path, "wb") as w:
                w.setnchannels(2)
                w.setsampwidth(2)
                w.setframerate(8000)
                w.writeframes(struct.pack("<4h", 16384, 0, -32768, 32767))
            sr, x = pitch.read_wav_mono(path)
            self.assertEqual(sr, 8000)
            self.assertEqual([round(v, 6) for v in x], [0.25, round(-1 / 65536, 6)])
            with wave.open(path, "wb") as w:
                w.setnchannels(1)
                w.setsampwidth(1)
                w.setframerate(8000)
                w.writeframes(b"\x80\x80")
            with self.assertRaises(ValueError):
                pitch.read_wav_mono(path)
        finally:
            os.remove(path)


if __name__ == "__main__":
    if pitch.np is None:
        print("numpy is not importable here: the pure-Python pitch method only")
    unittest.main(verbosity=1)
