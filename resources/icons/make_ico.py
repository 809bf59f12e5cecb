#!/usr/bin/env python3
"""Draws the Windows icon sorvane5.ico: the picture of sorvane5.svg (a document locked by a
padlock, on its 256 x 256 canvas) at 32 x 32 and 16 x 16 pixels, 16 colours each, with a
transparency mask. Standard library only; the output is the same on every run.

    python3 resources/icons/make_ico.py resources/icons/sorvane5.ico
"""
import math
import struct
import sys

BLUE = (0x1F, 0x4E, 0x8C)
WHITE = (0xFF, 0xFF, 0xFF)
FOLD = (0xC9, 0xD6, 0xE8)
SHACKLE = (0xE0, 0xA5, 0x26)
BODY = (0xF2, 0xB6, 0x32)
BLACK = (0, 0, 0)
SAMPLES = 8  # samples per pixel along each axis


def in_rounded_rect(x, y, left, top, width, height, radius):
    if not (left <= x <= left + width and top <= y <= top + height):
        return False
    cx = min(max(x, left + radius), left + width - radius)
    cy = min(max(y, top + radius), top + height - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def in_polygon(x, y, points):
    inside = False
    for (x1, y1), (x2, y2) in zip(points, points[1:] + points[:1]):
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            inside = not inside
    return inside


def in_shackle(x, y):
    # A stroke 12 wide along x=110 and x=158 from y=142 up to y=122, joined by the upper half
    # of the circle of radius 24 around (134, 122); flat ends.
    half = 6
    if 122 <= y <= 142 and (abs(x - 110) <= half or abs(x - 158) <= half):
        return True
    return y <= 122 and abs(math.hypot(x - 134, y - 122) - 24) <= half


def colour_at(x, y):
    """The colour of the canvas point, later shapes over earlier ones; None outside."""
    colour = None
    if in_rounded_rect(x, y, 16, 16, 224, 224, 40):
        colour = BLUE
    if in_polygon(x, y, [(72, 40), (156, 40), (196, 80), (196, 216), (72, 216)]):
        colour = WHITE
    if in_polygon(x, y, [(156, 40), (156, 80), (196, 80)]):
        colour = FOLD
    if in_shackle(x, y):
        colour = SHACKLE
    if in_rounded_rect(x, y, 96, 140, 76, 60, 8):
        colour = BODY
    if (x - 134) ** 2 + (y - 163) ** 2 <= 64 or (130 <= x <= 138 and 166 <= y <= 186):
        colour = BLUE
    return colour


def render(size):
    """Rows of pixels, top first: (r, g, b) averaged over the covered samples, or None where
    less than half of the pixel is covered."""
    scale = 256 / size
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            total, sums = 0, [0, 0, 0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = colour_at((px + (sx + 0.5) / SAMPLES) * scale,
                                  (py + (sy + 0.5) / SAMPLES) * scale)
                    if c is not None:
                        total += 1
                        for i in range(3):
                            sums[i] += c[i]
            row.append(tuple(round(s / total) for s in sums) if total * 2 >= SAMPLES ** 2
                       else None)
        rows.append(row)
    return rows


def distance(a, b):
    return sum((p - q) ** 2 for p, q in zip(a, b))


def make_palette(images):
    """16 colours: black for the transparent pixels, the picture's five colours, and ten
    blends picked from the edge pixels where they reduce the error most."""
    fixed = [BLACK, BLUE, WHITE, FOLD, SHACKLE, BODY]
    counts = {}
    for rows in images:
        for row in rows:
            for c in row:
                if c is not None:
                    counts[c] = counts.get(c, 0) + 1
    palette = list(fixed)
    while len(palette) < 16:
        best = max(sorted(counts), key=lambda c: counts[c] * min(distance(c, p) for p in palette))
        if min(distance(best, p) for p in palette) == 0:
            break
        palette.append(best)
    palette += [BLACK] * (16 - len(palette))
    return palette


def nearest(palette, colour):
    return min(range(len(palette)), key=lambda i: (distance(palette[i], colour), i))


def bitmap(rows, palette):
    """The icon image: BITMAPINFOHEADER, palette, 4-bit colour rows and 1-bit mask rows, both
    bottom-up and padded to 4 bytes."""
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    colours = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    xor, mask = b"", b""
    for row in reversed(rows):
        indices = [0 if c is None else nearest(palette, c) for c in row]
        line = bytes((indices[i] << 4) | indices[i + 1] for i in range(0, size, 2))
        xor += line + b"\0" * (-len(line) % 4)
        bits = 0
        for c in row:
            bits = (bits << 1) | (1 if c is None else 0)
        line = bits.to_bytes(size // 8, "big")
        mask += line + b"\0" * (-len(line) % 4)
    return header + colours + xor + mask


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_ico.py OUTPUT.ico")
    sizes = [32, 16]
    images = [render(size) for size in sizes]
    palette = make_palette(images)
    blobs = [bitmap(rows, palette) for rows in images]
    data = struct.pack("<HHH", 0, 1, len(blobs))
    offset = 6 + 16 * len(blobs)
    for size, blob in zip(sizes, blobs):
        data += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(blob), offset)
        offset += len(blob)
    data += b"".join(blobs)
    with open(sys.argv[1], "wb") as out:
        out.write(data)


if __name__ == "__main__":
    main()
