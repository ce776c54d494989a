#!/usr/bin/env python3
"""Draws the program's icon, a white speech bubble on a blue rounded square, and writes it
as a Windows .ico with one PNG image per size: scripts/make_icon.py OUT.ico"""
import struct
import sys
import zlib

SIZES = (16, 24, 32, 48, 64, 256)
BLUE = (31, 95, 175)
WHITE = (255, 255, 255)
SAMPLES = 4  # sub-samples a pixel side, for smooth edges


def inside_rounded_square(x, y):
    r = 0.22
    cx = min(max(x, r), 1 - r)
    cy = min(max(y, r), 1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def inside_bubble(x, y):
    # An ellipse with a tail down to the lower left.
    if ((x - 0.5) / 0.34) ** 2 + ((y - 0.45) / 0.26) ** 2 <= 1:
        return True
    # The tail: a triangle (0.30, 0.62), (0.46, 0.66), (0.24, 0.84).
    ax, ay, bx, by, cx, cy = 0.30, 0.60, 0.48, 0.66, 0.22, 0.84

    def side(px, py, qx, qy):
        return (x - qx) * (py - qy) - (px - qx) * (y - qy)

    d1, d2, d3 = side(ax, ay, bx, by), side(bx, by, cx, cy), side(cx, cy, ax, ay)
    return not ((d1 < 0 or d2 < 0 or d3 < 0) and (d1 > 0 or d2 > 0 or d3 > 0))


def pixels(size):
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            square = bubble = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / size
                    y = (py + (sy + 0.5) / SAMPLES) / size
                    if inside_rounded_square(x, y):
                        square += 1
                        bubble += inside_bubble(x, y)
            n = SAMPLES * SAMPLES
            alpha = square / n
            white = bubble / square if square else 0
            colour = [round(b + (w - b) * white) for b, w in zip(BLUE, WHITE)]
            row += bytes(colour + [round(alpha * 255)])
        rows.append(bytes(row))
    return rows


def png(size):
    raw = b"".join(b"\0" + row for row in pixels(size))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def ico():
    images = [png(s) for s in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(SIZES, images):
        side = size if size < 256 else 0
        out += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return out + b"".join(images)


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as f:
        f.write(ico())
