#!/usr/bin/env python3
"""Draws the main program's toolbar images and its icon, with no library beyond Python itself.

Usage: draw_images.py [OUTPUT_FOLDER]   (default: the folder of this script)

Writes:
  toolbar24.bmp, toolbar32.bmp, toolbar48.bmp  four images side by side (open, extract,
      code page, about), 24-bit, the top-left pixel's colour (magenta) marking what is
      transparent; the program picks the strip that suits the screen's DPI.
  marlox.ico  the program icon at 16, 24, 32, 48, 64 and 256 pixels, with alpha.

Every shape is described on a 24 x 24 grid and rendered at each size with 4 x 4 samples a
pixel, so the small images stay crisp and the large ones smooth. The outputs are committed;
run this again after changing a drawing.
"""
import math
import os
import struct
import sys
import zlib

SAMPLES = 4
KEY = (255, 0, 255)
# Edge pixels of toolbar images are blended over the usual face colour of a toolbar, since a
# keyed bitmap has no partial transparency.
FACE = (240, 240, 240)


class Canvas:
    """Straight-alpha RGBA pixels, painted shape by shape."""

    def __init__(self, size):
        self.size = size
        self.scale = size / 24.0
        self.px = [[(0.0, 0.0, 0.0, 0.0) for _ in range(size)] for _ in range(size)]

    def fill(self, inside, bbox, colour, alpha=1.0):
        """Paints colour where inside(x, y) holds; bbox (x0, y0, x1, y1) on the 24 grid bounds it."""
        s = self.scale
        x0 = max(0, int(math.floor(bbox[0] * s)) - 1)
        y0 = max(0, int(math.floor(bbox[1] * s)) - 1)
        x1 = min(self.size, int(math.ceil(bbox[2] * s)) + 1)
        y1 = min(self.size, int(math.ceil(bbox[3] * s)) + 1)
        step = 1.0 / SAMPLES
        for py in range(y0, y1):
            for px in range(x0, x1):
                hits = 0
                for sy in range(SAMPLES):
                    gy = (py + (sy + 0.5) * step) / s
                    for sx in range(SAMPLES):
                        gx = (px + (sx + 0.5) * step) / s
                        if inside(gx, gy):
                            hits += 1
                if hits:
                    self._over(px, py, colour, alpha * hits / (SAMPLES * SAMPLES))

    def _over(self, x, y, colour, a):
        r, g, b, da = self.px[y][x]
        out = a + da * (1 - a)
        if out <= 0:
            return
        mix = [(c / 255.0 * a + d * da * (1 - a)) / out for c, d in zip(colour, (r, g, b))]
        self.px[y][x] = (mix[0], mix[1], mix[2], out)

    def rgba(self, x, y):
        r, g, b, a = self.px[y][x]
        return (round(r * 255), round(g * 255), round(b * 255), round(a * 255))


# Shape predicates on the 24 grid.

def poly(points):
    def inside(x, y):
        hit = False
        n = len(points)
        for i in range(n):
            ax, ay = points[i]
            bx, by = points[(i + 1) % n]
            if (ay > y) != (by > y):
                cross = ax + (y - ay) * (bx - ax) / (by - ay)
                if x < cross:
                    hit = not hit
        return hit
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return inside, (min(xs), min(ys), max(xs), max(ys))


def rect(x0, y0, x1, y1, radius=0.0):
    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        if radius <= 0:
            return True
        cx = min(max(x, x0 + radius), x1 - radius)
        cy = min(max(y, y0 + radius), y1 - radius)
        return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius
    return inside, (x0, y0, x1, y1)


def ellipse(cx, cy, rx, ry):
    def inside(x, y):
        return ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0
    return inside, (cx - rx, cy - ry, cx + rx, cy + ry)


def segment(ax, ay, bx, by, width):
    """A stroke with round ends."""
    r = width / 2.0
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy

    def inside(x, y):
        t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
        px, py = ax + t * dx, ay + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= r * r
    return inside, (min(ax, bx) - r, min(ay, by) - r, max(ax, bx) + r, max(ay, by) + r)


def ring(cx, cy, rx, ry, width):
    """The outline of an ellipse."""
    def inside(x, y):
        outer = ((x - cx) / (rx + width / 2)) ** 2 + ((y - cy) / (ry + width / 2)) ** 2 <= 1.0
        inner = ((x - cx) / (rx - width / 2)) ** 2 + ((y - cy) / (ry - width / 2)) ** 2 <= 1.0
        return outer and not inner
    return inside, (cx - rx - width, cy - ry - width, cx + rx + width, cy + ry + width)


def clip(shape, by):
    inside, bbox = shape
    keep, _ = by
    return (lambda x, y: inside(x, y) and keep(x, y)), bbox


def paint(canvas, shape, colour, alpha=1.0):
    inside, bbox = shape
    canvas.fill(inside, bbox, colour, alpha)


# The drawings.

def draw_open(c):
    """A folder, its front flap open."""
    dark = (150, 98, 20)
    paint(c, poly([(1.5, 5), (9, 5), (11, 7), (21.5, 7), (21.5, 20.5), (1.5, 20.5)]), dark)
    paint(c, poly([(2.5, 6), (8.6, 6), (10.6, 8), (20.5, 8), (20.5, 19.5), (2.5, 19.5)]),
          (226, 166, 52))
    paint(c, poly([(5, 10), (23.2, 10), (20.2, 20.5), (1.2, 20.5)]), dark)
    paint(c, poly([(5.8, 11), (21.9, 11), (19.5, 19.5), (2.6, 19.5)]), (252, 206, 92))


def draw_extract(c):
    """An open box with a green arrow coming up out of it."""
    brown = (120, 72, 28)
    paint(c, rect(3, 11, 21, 21.5, 1), brown)
    paint(c, rect(4, 12, 20, 20.5, 0.5), (214, 150, 84))
    paint(c, rect(3, 11, 21, 14), brown)
    paint(c, rect(4, 12, 20, 13), (176, 112, 52))
    green_dark = (20, 110, 40)
    paint(c, poly([(12, 1), (19.5, 8.5), (15, 8.5), (15, 16), (9, 16), (9, 8.5), (4.5, 8.5)]),
          green_dark)
    paint(c, poly([(12, 2.5), (17.2, 7.6), (14, 7.6), (14, 15), (10, 15), (10, 7.6),
                   (6.8, 7.6)]), (60, 180, 75))


def draw_code_page(c):
    """A globe: scripts of the world."""
    paint(c, ellipse(12, 12, 10, 10), (24, 84, 150))
    paint(c, ellipse(12, 12, 9, 9), (56, 132, 210))
    globe = ellipse(12, 12, 8.6, 8.6)
    white = (235, 245, 255)
    paint(c, clip(ring(12, 12, 4, 9, 1.3), globe), white)
    paint(c, clip(segment(12, 2, 12, 22, 1.3), globe), white)
    paint(c, clip(segment(2, 12, 22, 12, 1.3), globe), white)
    paint(c, clip(segment(2, 7.5, 22, 7.5, 1.1), globe), white)
    paint(c, clip(segment(2, 16.5, 22, 16.5, 1.1), globe), white)


def draw_about(c):
    """A blue disc with a white i."""
    paint(c, ellipse(12, 12, 10, 10), (22, 78, 160))
    paint(c, ellipse(12, 12, 9, 9), (48, 120, 214))
    white = (255, 255, 255)
    paint(c, ellipse(12, 7, 1.9, 1.9), white)
    paint(c, rect(10.3, 10, 13.7, 18, 0.8), white)
    paint(c, rect(9, 16.6, 15, 18.2, 0.5), white)


def draw_app_icon(c):
    """The program: an archive box with a zip fastener, on a rounded teal tile."""
    paint(c, rect(0.5, 0.5, 23.5, 23.5, 4.5), (14, 96, 88))
    paint(c, rect(1.3, 1.3, 22.7, 22.7, 3.8), (28, 140, 126))
    brown = (96, 58, 20)
    paint(c, rect(4, 8, 20, 20.5, 1), brown)
    paint(c, rect(4.8, 8.8, 19.2, 19.7, 0.6), (240, 192, 110))
    paint(c, rect(3.2, 5, 20.8, 9.5, 1), brown)
    paint(c, rect(4, 5.8, 20, 8.7, 0.6), (250, 214, 140))
    # The fastener down the middle: a dark band with alternating teeth and a pull tab.
    paint(c, rect(11, 5.8, 13, 19.7), (70, 70, 78))
    y = 6.3
    left = True
    while y < 19.2:
        if left:
            paint(c, rect(10.2, y, 12, y + 0.9), (200, 200, 210))
        else:
            paint(c, rect(12, y, 13.8, y + 0.9), (200, 200, 210))
        left = not left
        y += 1.2
    paint(c, rect(10.4, 12.5, 13.6, 16.5, 0.8), (40, 40, 48))
    paint(c, rect(11.2, 13.3, 12.8, 15.7, 0.4), (210, 210, 220))


TOOLBAR = [draw_open, draw_extract, draw_code_page, draw_about]


def toolbar_strip(size):
    """RGB rows of the strip, top row first."""
    images = []
    for draw in TOOLBAR:
        canvas = Canvas(size)
        draw(canvas)
        images.append(canvas)
    rows = []
    for y in range(size):
        row = []
        for canvas in images:
            for x in range(size):
                r, g, b, a = canvas.rgba(x, y)
                if a < 64:
                    row.append(KEY)
                else:
                    k = a / 255.0
                    row.append(tuple(round(v * k + f * (1 - k)) for v, f in zip((r, g, b), FACE)))
        rows.append(row)
    # The image list takes the top-left pixel's colour as the transparent one.
    assert rows[0][0] == KEY
    return rows


def write_bmp(path, rows):
    height = len(rows)
    width = len(rows[0])
    stride = (width * 3 + 3) & ~3
    pixels = bytearray()
    for row in reversed(rows):
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        line += b"\0" * (stride - len(line))
        pixels += line
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(pixels), 0, 0, 14 + 40)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + pixels)


def icon_dib(canvas):
    """A 32-bit icon image: BITMAPINFOHEADER (double height), BGRA rows bottom-up, AND mask."""
    size = canvas.size
    pixels = bytearray()
    for y in reversed(range(size)):
        for x in range(size):
            r, g, b, a = canvas.rgba(x, y)
            pixels += bytes((b, g, r, a))
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for y in reversed(range(size)):
        bits = bytearray(mask_stride)
        for x in range(size):
            if canvas.rgba(x, y)[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0,
                       0, 0)
    return info + pixels + mask


def icon_png(canvas):
    size = canvas.size
    raw = bytearray()
    for y in range(size):
        raw.append(0)
        for x in range(size):
            raw += bytes(canvas.rgba(x, y))

    def chunk(tag, data):
        return (struct.pack(">I", len(data)) + tag + data +
                struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def write_ico(path, sizes):
    images = []
    for size in sizes:
        canvas = Canvas(size)
        draw_app_icon(canvas)
        # 256-pixel images are stored as PNG, as Windows expects; the small ones as DIBs.
        images.append((size, icon_png(canvas) if size >= 256 else icon_dib(canvas)))
    write_icon_file(path, images)


def write_icon_file(path, images):
    """An .ico file of (size, image data) pairs; 256 is written as 0, as the format wants."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        dim = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for _, data in images:
        out += data
    with open(path, "wb") as f:
        f.write(out)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for size in (24, 32, 48):
        write_bmp(os.path.join(out, "toolbar%d.bmp" % size), toolbar_strip(size))
    write_ico(os.path.join(out, "marlox.ico"), (16, 24, 32, 48, 64, 256))


if __name__ == "__main__":
    main()
