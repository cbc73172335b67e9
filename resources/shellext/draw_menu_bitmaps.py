#!/usr/bin/env python3
"""Draws the extension's two 14 x 14 menu bitmaps (product.bmp, console.bmp) as 24-bit BMP files.
Magenta (255, 0, 255) is the background the extension replaces with the menu colour.
Run it here after changing a picture: python3 draw_menu_bitmaps.py"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from draw_images import write_bmp  # noqa: E402

M = (255, 0, 255)
PALETTE = {
    ".": M,
    "k": (0, 0, 0),
    "w": (255, 255, 255),
    "b": (40, 90, 200),
    "y": (250, 200, 40),
    "o": (200, 120, 20),
    "g": (128, 128, 128),
    "l": (90, 220, 90),
}

# An archive box with a zip tab and a band.
PRODUCT = [
    "..............",
    "..kkkkkkkkkk..",
    ".kyyyyykyyyyk.",
    ".kyyyyykyyyyk.",
    ".kkkkkkkkkkkk.",
    ".kooookwkooook",
    ".kooookkkooook",
    ".kbbbbbbbbbbbk",
    ".kbbbbbbbbbbbk",
    ".kooookkkooook",
    ".kooooowooook.",
    ".kooooooooook.",
    ".kkkkkkkkkkkk.",
    "..............",
]

# A console window: title bar, black screen, a prompt and a cursor.
CONSOLE = [
    "..............",
    "bbbbbbbbbbbbbb",
    "bbbbbbbbbbwgwb",
    "gkkkkkkkkkkkkg",
    "gkwkkkkkkkkkkg",
    "gkkwkkkkkkkkkg",
    "gkwkkkkkkkkkkg",
    "gkkkkkkkkkkkkg",
    "gkkllllkkkkkkg",
    "gkkkkkkkkkkkkg",
    "gkkkkkkkkkkkkg",
    "gggggggggggggg",
    "..............",
    "..............",
]


if __name__ == "__main__":
    for name, rows in (("product.bmp", PRODUCT), ("console.bmp", CONSOLE)):
        assert len(rows) == 14 and all(len(r) == 14 for r in rows), name
        write_bmp(name, [[PALETTE[ch] for ch in row] for row in rows])
