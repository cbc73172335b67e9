#!/usr/bin/env python3
"""Turns an uncompressed 24-bit BMP into a PNG: the screenshots need no image library.
Usage: bmp2png.py IN.bmp OUT.png"""
import struct
import sys
import zlib


def read_bmp(data):
    if data[:2] != b"BM":
        raise SystemExit("bmp2png: not a BMP file")
    offset = struct.unpack("<I", data[10:14])[0]
    width, height, _planes, bits, compression = struct.unpack("<iiHHI", data[18:34])
    if bits != 24 or compression != 0:
        raise SystemExit("bmp2png: only uncompressed 24-bit BMP")
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(abs(height)):
        line = data[offset + y * stride: offset + y * stride + width * 3]
        row = bytearray(width * 3)
        row[0::3], row[1::3], row[2::3] = line[2::3], line[1::3], line[0::3]
        rows.append(bytes(row))
    if height > 0:  # bottom-up
        rows.reverse()
    return width, abs(height), rows


def write_png(path, width, height, rows):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    raw = b"".join(b"\0" + row for row in rows)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        out.write(chunk(b"IEND", b""))


def main():
    with open(sys.argv[1], "rb") as f:
        width, height, rows = read_bmp(f.read())
    write_png(sys.argv[2], width, height, rows)


if __name__ == "__main__":
    main()
