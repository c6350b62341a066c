#!/usr/bin/env python3
"""Copies icon glyphs from Font Awesome into a TrueType font.

    build_icon_font.py BASE.ttf ICONS.ttf TABLE.txt OUT.ttf

Each table row names a target code point and an icon code point (hex). The
icon outline is scaled from the icon font's units per em to the base font's
and added as a new glyph; the target code point maps to it in every Unicode
character map, replacing a letter the base font had there.
"""
import sys

from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont


def read_table(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            parts = line.split()
            if len(parts) < 2:
                sys.exit(f"{path}:{number}: expected TARGET ICON [name]")
            rows.append((int(parts[0], 16), int(parts[1], 16), parts[2] if len(parts) > 2 else ""))
    return rows


def main(argv):
    if len(argv) != 5:
        sys.exit(__doc__)
    base_path, icons_path, table_path, out_path = argv[1:]
    base = TTFont(base_path)
    icons = TTFont(icons_path)
    scale = base["head"].unitsPerEm / icons["head"].unitsPerEm
    icon_cmap = icons.getBestCmap()
    icon_glyphs = icons.getGlyphSet()
    order = list(base.getGlyphOrder())
    glyf = base["glyf"]
    hmtx = base["hmtx"]
    for target, source, name in read_table(table_path):
        source_name = icon_cmap.get(source)
        if source_name is None:
            sys.exit(f"icon U+{source:04X} not in {icons_path}")
        pen = TTGlyphPen(None)
        icon_glyphs[source_name].draw(TransformPen(pen, (scale, 0, 0, scale, 0, 0)))
        glyph = pen.glyph()
        new_name = f"icon{target:04X}"
        if new_name in order:
            sys.exit(f"U+{target:04X} listed twice")
        order.append(new_name)
        glyf.glyphs[new_name] = glyph
        glyph.recalcBounds(glyf)
        advance = round(icons["hmtx"][source_name][0] * scale)
        hmtx.metrics[new_name] = (advance, getattr(glyph, "xMin", 0))
        for table in base["cmap"].tables:
            if table.isUnicode():
                if target > 0xFFFF and table.format in (0, 2, 4, 6):
                    continue
                table.cmap[target] = new_name
    base.setGlyphOrder(order)
    glyf.glyphOrder = order
    base.save(out_path)


if __name__ == "__main__":
    main(sys.argv)
