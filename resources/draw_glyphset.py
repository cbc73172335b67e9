#!/usr/bin/env python3
"""Draws the eleven file-type icons of Glyphset64.dll, with no library beyond Python itself.

Usage: draw_glyphset.py [OUTPUT_FOLDER]   (default: glyphset/ beside this script)

Writes glyph00.ico ... glyph10.ico, each at 16, 24, 32 and 48 pixels with alpha. The icon index
is the file's number (the association table's icon index):

  0 any archive (ALZ, .001, BH, and every extension "/regdefault" claims)
  1 ZIP   2 7Z   3 LZH   4 RAR   5 TAR   6 GZ   7 TGZ   8 BZ2   9 CAB   10 JAR

Every icon is a sheet of paper with a zip fastener and a coloured band across its lower half;
the band carries the type's letters in a 3 x 5 pixel font drawn pixel for pixel (one font pixel
per screen pixel at 16 and 24, two at 32, three at 48), so that the letters stay sharp at the
sizes Explorer uses most. The colours alone tell the types apart where the letters are too
small to read. The outputs are committed; run this again after changing a drawing.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_images import (Canvas, icon_dib, paint, poly, rect, segment,  # noqa: E402
                         write_icon_file)

SIZES = (16, 24, 32, 48)

# (letters, band colour) per icon index.
TYPES = [
    ("", (28, 140, 126)),
    ("ZIP", (200, 128, 0)),
    ("7Z", (40, 40, 48)),
    ("LZH", (120, 60, 170)),
    ("RAR", (180, 30, 90)),
    ("TAR", (130, 84, 40)),
    ("GZ", (30, 140, 60)),
    ("TGZ", (16, 96, 60)),
    ("BZ2", (30, 90, 190)),
    ("CAB", (0, 130, 170)),
    ("JAR", (210, 70, 30)),
]

FONT = {
    "Z": ("111", "001", "010", "100", "111"),
    "I": ("111", "010", "010", "010", "111"),
    "P": ("110", "101", "110", "100", "100"),
    "7": ("111", "001", "010", "010", "010"),
    "L": ("100", "100", "100", "100", "111"),
    "H": ("101", "101", "111", "101", "101"),
    "R": ("110", "101", "110", "101", "101"),
    "A": ("010", "101", "111", "101", "101"),
    "T": ("111", "010", "010", "010", "010"),
    "G": ("011", "100", "101", "101", "011"),
    "B": ("110", "101", "110", "101", "110"),
    "2": ("010", "101", "001", "010", "111"),
    "C": ("011", "100", "100", "100", "011"),
    "J": ("001", "001", "001", "101", "010"),
}

# The band on the 24 grid: wider than the sheet, as file-type badges are.
BAND = (1.0, 12.0, 23.0, 21.0)


def draw_sheet(c):
    """A sheet of paper, its top-right corner folded, and a zip fastener down its upper half."""
    outline = (112, 116, 124)
    paint(c, poly([(3.5, 1), (15.5, 1), (21, 6.5), (21, 23), (3.5, 23)]), outline)
    paint(c, poly([(4.5, 2), (15, 2), (20, 7), (20, 22), (4.5, 22)]), (252, 252, 252))
    paint(c, poly([(15, 1.6), (15, 7), (20.4, 7)]), (206, 210, 218))
    paint(c, segment(15.2, 1.6, 15.2, 7, 0.8), outline)
    paint(c, segment(15.2, 7, 20.6, 7, 0.8), outline)
    # The fastener: a dark band with alternating teeth and a pull tab above the badge.
    paint(c, rect(11, 2, 13, 10), (70, 70, 78))
    y = 2.4
    left = True
    while y < 9.6:
        paint(c, rect(10.1, y, 12, y + 0.9) if left else rect(12, y, 13.9, y + 0.9),
              (190, 190, 200))
        left = not left
        y += 1.3
    paint(c, rect(10.3, 8.2, 13.7, 11.6, 0.7), (40, 40, 48))


def band_pixels(size):
    """The band's pixel rectangle (left, top, right, bottom), right and bottom exclusive."""
    s = size / 24.0
    return tuple(int(round(v * s)) for v in BAND)


def put(c, x, y, colour):
    if 0 <= x < c.size and 0 <= y < c.size:
        c.px[y][x] = (colour[0] / 255.0, colour[1] / 255.0, colour[2] / 255.0, 1.0)


def draw_band(c, letters, colour):
    left, top, right, bottom = band_pixels(c.size)
    dark = tuple(int(v * 0.6) for v in colour)
    for y in range(top, bottom):
        for x in range(left, right):
            edge = y in (top, bottom - 1) or x in (left, right - 1)
            put(c, x, y, dark if edge else colour)
    white = (255, 255, 255)
    scale = max(1, c.size // 16)
    if not letters:
        draw_box(c, left, top, right, bottom, scale, white)
        return
    width = len(letters) * 3 * scale + (len(letters) - 1) * scale
    height = 5 * scale
    x0 = left + (right - left - width + 1) // 2
    y0 = top + (bottom - top - height + 1) // 2
    for i, letter in enumerate(letters):
        for row, bits in enumerate(FONT[letter]):
            for col, bit in enumerate(bits):
                if bit != "1":
                    continue
                for dy in range(scale):
                    for dx in range(scale):
                        put(c, x0 + i * 4 * scale + col * scale + dx, y0 + row * scale + dy, white)


def draw_box(c, left, top, right, bottom, scale, colour):
    """Any archive: a small box with its lid, in the font's pixels."""
    shape = ("1111111", "1111111", "0100010", "0100010", "0111110")
    width = 7 * scale
    height = 5 * scale
    x0 = left + (right - left - width + 1) // 2
    y0 = top + (bottom - top - height + 1) // 2
    for row, bits in enumerate(shape):
        for col, bit in enumerate(bits):
            if bit == "1":
                for dy in range(scale):
                    for dx in range(scale):
                        put(c, x0 + col * scale + dx, y0 + row * scale + dy, colour)


def draw_glyph(index, size):
    c = Canvas(size)
    draw_sheet(c)
    letters, colour = TYPES[index]
    draw_band(c, letters, colour)
    return c


def write_ico(path, index):
    write_icon_file(path, [(size, icon_dib(draw_glyph(index, size))) for size in SIZES])


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "glyphset")
    os.makedirs(out, exist_ok=True)
    for index in range(len(TYPES)):
        write_ico(os.path.join(out, "glyph%02d.ico" % index), index)


if __name__ == "__main__":
    main()
