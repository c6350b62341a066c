#!/usr/bin/env python3
"""How many pixels of a PNG (8-bit RGB or RGBA, not interlaced) within a band
of rows have the colour 0xRRGGBB, each channel within 3 (text is drawn with
a rounding of its own). Usage: png_colour_count.py FILE RRGGBB TOP BOTTOM [width]
With "width" it prints how many columns lie between the first and the last
such pixel instead (0 when there is none): how wide a text is."""
import struct
import sys
import zlib


def rows(path):
    data = open(path, 'rb').read()
    assert data[:8] == b'\x89PNG\r\n\x1a\n', 'not a PNG'
    pos, idat, header = 8, b'', None
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            header = struct.unpack('>IIBBBBB', body)
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert depth == 8 and colour in (2, 6) and interlace == 0, 'unsupported PNG'
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    previous = bytearray(stride)
    at = 0
    for _ in range(height):
        kind = raw[at]
        line = bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = previous[i]
            c = previous[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        yield [tuple(line[x * bpp:x * bpp + 3]) for x in range(width)]
        previous = line


path, colour, top, bottom = sys.argv[1], int(sys.argv[2], 16), int(sys.argv[3]), int(sys.argv[4])
want = ((colour >> 16) & 255, (colour >> 8) & 255, colour & 255)
count = 0
columns = set()
for y, line in enumerate(rows(path)):
    if top <= y < bottom:
        hits = [x for x, p in enumerate(line) if all(abs(p[i] - want[i]) <= 3 for i in range(3))]
        count += len(hits)
        columns.update(hits)
if len(sys.argv) > 5 and sys.argv[5] == 'width':
    print(max(columns) - min(columns) + 1 if columns else 0)
else:
    print(count)
