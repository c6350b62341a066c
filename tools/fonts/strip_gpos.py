#!/usr/bin/env python3
"""Writes a copy of a font without its GPOS table, so that pair kerning comes
from its 'kern' table (the kerning test fixture).

    strip_gpos.py IN.ttf OUT.ttf
"""
import sys

from fontTools.ttLib import TTFont

if len(sys.argv) != 3:
    sys.exit(__doc__)
font = TTFont(sys.argv[1])
if "kern" not in font:
    sys.exit(f"{sys.argv[1]} has no 'kern' table")
if "GPOS" in font:
    del font["GPOS"]
font.save(sys.argv[2])
