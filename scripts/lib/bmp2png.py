#!/usr/bin/env python3
"""Turns 24-bit uncompressed .bmp files (as the screenshot program writes them) into PNGs, with no
image library. Usage: bmp2png.py IN.bmp OUT.png"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xwd2png import write_png  # noqa: E402


def read_bmp(data):
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height, _planes, bits = struct.unpack_from("<iiHH", data, 18)
    if bits != 24:
        raise SystemExit("bmp2png: only 24 bits per pixel")
    row_bytes = (width * 3 + 3) & ~3
    bottom_up = height > 0
    height = abs(height)
    rows = []
    for y in range(height):
        source = height - 1 - y if bottom_up else y
        line = data[offset + source * row_bytes: offset + source * row_bytes + width * 3]
        row = bytearray(width * 3)
        row[0::3] = line[2::3]
        row[1::3] = line[1::3]
        row[2::3] = line[0::3]
        rows.append(bytes(row))
    return width, height, rows


if __name__ == "__main__":
    with open(sys.argv[1], "rb") as f:
        write_png(sys.argv[2], *read_bmp(f.read()))
