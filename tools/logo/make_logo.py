#!/usr/bin/env python3
"""Draws Morvane's header mark: a thick wave that morphs from a sine on the left into a
rounded square on the right (a wavetable sweep), ending in two dots. Written as a
1088 x 428 RGBA PNG, white everywhere, the mark carried by the alpha channel alone.

Only the Python standard library is used (zlib and struct for the PNG), so the image can be
rebuilt on any Debian machine:

    python3 tools/logo/make_logo.py resources/logo.png
"""

import math
import struct
import sys
import zlib

WIDTH, HEIGHT = 1088, 428
MARGIN_X = 60.0         # room for the end dots
CENTRE_Y = HEIGHT / 2.0
AMPLITUDE = 130.0
HALF_STROKE = 30.0      # thick enough to read at a 30-px-high header size
CYCLES = 2.5
DOT_RADIUS = 46.0


def wave_point(u):
    """Point of the wave's centre line at u = 0..1 across the wave."""
    drive = 1.0 + 3.0 * u * u                               # sine first, squarer later
    y = CENTRE_Y - AMPLITUDE * math.tanh(drive * math.sin(2.0 * math.pi * CYCLES * u)) / math.tanh(drive)
    return MARGIN_X + u * (WIDTH - 2.0 * MARGIN_X), y


def coverage(distance, radius):
    """Anti-aliased coverage of a pixel centre at the given distance from a disc's centre."""
    return min(max(radius - distance + 0.5, 0.0), 1.0)


def stamp(alpha, cx, cy, radius):
    """Keeps, per pixel, the larger of its alpha and a disc's coverage."""
    reach = radius + 1.0
    for y in range(max(0, int(cy - reach)), min(HEIGHT, int(cy + reach) + 1)):
        row = alpha[y]
        dy = y + 0.5 - cy
        for x in range(max(0, int(cx - reach)), min(WIDTH, int(cx + reach) + 1)):
            a = coverage(math.hypot(x + 0.5 - cx, dy), radius)
            if a > row[x]:
                row[x] = a


def render():
    alpha = [[0.0] * WIDTH for _ in range(HEIGHT)]
    # The stroke is a chain of discs at most one pixel apart: their union is the curve
    # widened by the stroke's half width, with round ends.
    previous = wave_point(0.0)
    stamp(alpha, previous[0], previous[1], HALF_STROKE)
    u = 0.0
    while u < 1.0:
        u = min(1.0, u + 1e-4)
        x, y = wave_point(u)
        if math.hypot(x - previous[0], y - previous[1]) >= 1.0 or u == 1.0:
            stamp(alpha, x, y, HALF_STROKE)
            previous = (x, y)
    for x, y in (wave_point(0.0), wave_point(1.0)):
        stamp(alpha, x, y, DOT_RADIUS)
    return [bytes(b for a in row for b in (255, 255, 255, int(round(255.0 * a)))) for row in alpha]


def write_png(path, rows):
    raw = b"".join(b"\x00" + r for r in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xffffffff)

    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0)   # 8-bit RGBA
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", header))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


if __name__ == "__main__":
    write_png(sys.argv[1] if len(sys.argv) > 1 else "logo.png", render())
