#!/usr/bin/env python3
"""Lists the note messages of a Standard MIDI File, one "key velocity" line
each, track by track in file order. Written apart from the product's reader so
the editor's tests check its MIDI output against a second opinion.

Usage: midi_notes.py FILE
"""
import struct
import sys


def var_len(data, pos):
    value = 0
    for _ in range(4):
        b = data[pos]
        pos += 1
        value = (value << 7) | (b & 0x7F)
        if not b & 0x80:
            return value, pos
    raise ValueError('time longer than four bytes')


def notes(data):
    if data[:4] != b'MThd':
        raise ValueError('no header')
    length, _fmt, ntracks, _division = struct.unpack('>IHHH', data[4:14])
    pos = 8 + length
    out = []
    for _ in range(ntracks):
        kind, size = struct.unpack('>4sI', data[pos:pos + 8])
        pos += 8
        end = pos + size
        if kind != b'MTrk':
            pos = end
            continue
        status = 0
        while pos < end:
            _, pos = var_len(data, pos)
            b = data[pos]
            if b == 0xFF:
                meta = data[pos + 1]
                n, pos = var_len(data, pos + 2)
                pos += n
                if meta == 0x2F:
                    break
                continue
            if b in (0xF0, 0xF7):
                n, pos = var_len(data, pos + 1)
                pos += n
                continue
            if b & 0x80:
                status = b
                pos += 1
            count = 1 if status & 0xF0 in (0xC0, 0xD0) else 2
            args = data[pos:pos + count]
            pos += count
            if status & 0xF0 in (0x80, 0x90):
                out.append((args[0], args[1]))
        pos = end
    return out


def main():
    with open(sys.argv[1], 'rb') as f:
        for key, velocity in notes(f.read()):
            print(key, velocity)


if __name__ == '__main__':
    main()
