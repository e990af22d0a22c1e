#!/usr/bin/env python3
"""Draws the site icon: a fern frond grown from a quill, on a dark rounded square.

Writes a 128x128 8-bit RGBA PNG with Debian's sRGB profile embedded (iCCP).
The drawing uses only + - * / and sqrt, which IEEE 754 rounds exactly, and no
metadata that changes between runs, so the same zlib gives the same bytes.

usage: make_favicon.py OUT.png
"""

import math
import struct
import sys
import zlib

SIZE = 128
ICC_PATH = "/usr/share/color/icc/sRGB.icc"

BACKGROUND = (20, 32, 26)
SHAFT = (232, 220, 192)
LEAF_BASE = (46, 125, 50)
LEAF_TIP = (150, 214, 120)

# The frond's axis: a quadratic curve from the nib (bottom left) to the tip.
P0 = (34.0, 116.0)
P1 = (38.0, 52.0)
P2 = (100.0, 16.0)
# Where the leaflets begin; below it the axis is the bare quill.
LEAVES_FROM = 0.22


def clamp01(x):
    return 0.0 if x < 0.0 else 1.0 if x > 1.0 else x


def lerp(a, b, t):
    return a + (b - a) * t


def mix(c0, c1, t):
    return tuple(lerp(a, b, t) for a, b in zip(c0, c1))


def bezier(t):
    u = 1.0 - t
    return (
        u * u * P0[0] + 2.0 * u * t * P1[0] + t * t * P2[0],
        u * u * P0[1] + 2.0 * u * t * P1[1] + t * t * P2[1],
    )


def tangent(t):
    u = 1.0 - t
    x = 2.0 * u * (P1[0] - P0[0]) + 2.0 * t * (P2[0] - P1[0])
    y = 2.0 * u * (P1[1] - P0[1]) + 2.0 * t * (P2[1] - P1[1])
    n = math.sqrt(x * x + y * y)
    return (x / n, y / n)


def rotate(v, c, s):
    """Rotates v by the angle whose cosine is c and sine is s."""
    return (v[0] * c - v[1] * s, v[0] * s + v[1] * c)


class Canvas:
    def __init__(self, size):
        self.size = size
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(size * size)]  # premultiplied

    def fill(self, shape, colour):
        """Paints colour over the pixels the shape covers; its distance gives the edge's coverage."""
        x0, y0, x1, y1 = shape.bounds()
        x0, y0 = max(0, int(x0) - 1), max(0, int(y0) - 1)
        x1, y1 = min(self.size, int(x1) + 2), min(self.size, int(y1) + 2)
        r, g, b = (c / 255.0 for c in colour)
        for y in range(y0, y1):
            row = y * self.size
            for x in range(x0, x1):
                a = clamp01(0.5 - shape.distance(x + 0.5, y + 0.5))
                if a == 0.0:
                    continue
                p = self.px[row + x]
                k = 1.0 - a
                p[0] = r * a + p[0] * k
                p[1] = g * a + p[1] * k
                p[2] = b * a + p[2] * k
                p[3] = a + p[3] * k

    def rgba_rows(self):
        for y in range(self.size):
            row = bytearray()
            for p in self.px[y * self.size : (y + 1) * self.size]:
                a = p[3]
                if a == 0.0:
                    row += b"\0\0\0\0"
                    continue
                row += bytes(int(clamp01(c / a) * 255.0 + 0.5) for c in p[:3])
                row.append(int(a * 255.0 + 0.5))
            yield bytes(row)


class RoundedSquare:
    def __init__(self, x0, y0, x1, y1, radius):
        self.box = (x0, y0, x1, y1)
        self.r = radius

    def bounds(self):
        return self.box

    def distance(self, x, y):
        x0, y0, x1, y1 = self.box
        cx, cy = (x0 + x1) / 2.0, (y0 + y1) / 2.0
        qx = abs(x - cx) - ((x1 - x0) / 2.0 - self.r)
        qy = abs(y - cy) - ((y1 - y0) / 2.0 - self.r)
        ox, oy = max(qx, 0.0), max(qy, 0.0)
        outside = math.sqrt(ox * ox + oy * oy)
        return outside + min(max(qx, qy), 0.0) - self.r


class Stroke:
    """A segment whose half-width runs from w0 at a to w1 at b; `profile` shapes it in between."""

    def __init__(self, a, b, w0, w1, profile=None):
        self.a, self.b, self.w0, self.w1 = a, b, w0, w1
        self.profile = profile
        self.dx, self.dy = b[0] - a[0], b[1] - a[1]
        self.len2 = self.dx * self.dx + self.dy * self.dy

    def bounds(self):
        w = max(self.w0, self.w1) + 1.0
        return (
            min(self.a[0], self.b[0]) - w,
            min(self.a[1], self.b[1]) - w,
            max(self.a[0], self.b[0]) + w,
            max(self.a[1], self.b[1]) + w,
        )

    def distance(self, x, y):
        px, py = x - self.a[0], y - self.a[1]
        h = clamp01((px * self.dx + py * self.dy) / self.len2)
        ex, ey = px - self.dx * h, py - self.dy * h
        width = self.profile(h) if self.profile else lerp(self.w0, self.w1, h)
        return math.sqrt(ex * ex + ey * ey) - width


def leaflet_profile(width, rim=0.0):
    # Broad and round at the axis, narrowing to a point: 2 sqrt(h) (1 - h) peaks near a third.
    return lambda h: width * 1.3 * 2.0 * math.sqrt(h) * (1.0 - h) + rim


def draw(canvas):
    canvas.fill(RoundedSquare(0.0, 0.0, SIZE, SIZE, 26.0), BACKGROUND)

    # Leaflets in pairs, pointing forward, shorter towards the tip.
    pairs = 9
    cos_a, sin_a = 0.5, 0.8660254037844386  # 60 degrees off the axis
    for i in range(pairs):
        f = i / (pairs - 1)
        t = lerp(LEAVES_FROM, 0.93, f)
        length = lerp(32.0, 7.0, math.sqrt(f))
        width = lerp(4.6, 2.0, f)
        at, along = bezier(t), tangent(t)
        colour = mix(LEAF_BASE, LEAF_TIP, t)
        for side in (1.0, -1.0):
            d = rotate(along, cos_a, side * sin_a)
            end = (at[0] + d[0] * length, at[1] + d[1] * length)
            # A dark rim keeps each leaflet apart from the one it overlaps.
            canvas.fill(Stroke(at, end, width, 0.0, leaflet_profile(width, 0.9)), BACKGROUND)
            canvas.fill(Stroke(at, end, width, 0.0, leaflet_profile(width)), colour)

    # The frond ends in one leaflet along the axis.
    tip, along = bezier(1.0), tangent(1.0)
    end = (tip[0] + along[0] * 5.0, tip[1] + along[1] * 5.0)
    canvas.fill(Stroke(bezier(0.94), end, 2.0, 0.0, leaflet_profile(2.0)), LEAF_TIP)

    # The axis over the leaflets' bases: a polyline, thick at the quill and thin at the tip.
    steps = 32
    points = [bezier(i / steps) for i in range(steps + 1)]
    for i in range(steps):
        t0, t1 = i / steps, (i + 1) / steps
        colour = SHAFT if t1 <= LEAVES_FROM + 0.02 else mix(LEAF_BASE, LEAF_TIP, t0)
        canvas.fill(Stroke(points[i], points[i + 1], lerp(3.2, 0.9, t0), lerp(3.2, 0.9, t1)), colour)

    # The nib: a point below the quill's end, with the slit left dark.
    base, back = points[0], tangent(0.0)
    nib_tip = (base[0] - back[0] * 10.0, base[1] - back[1] * 10.0)
    canvas.fill(Stroke(base, nib_tip, 3.2, 0.0), SHAFT)
    slit = (base[0] - back[0] * 5.0, base[1] - back[1] * 5.0)
    canvas.fill(Stroke(base, slit, 0.5, 0.5), BACKGROUND)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filter_row(kind, row, prev, bpp=4):
    out = bytearray([kind])
    for i, x in enumerate(row):
        a = row[i - bpp] if i >= bpp else 0
        b = prev[i]
        c = prev[i - bpp] if i >= bpp else 0
        pred = (0, a, b, (a + b) // 2, paeth(a, b, c))[kind]
        out.append((x - pred) & 0xFF)
    return bytes(out)


def scanlines(rows):
    """Each row with the filter whose bytes sum smallest as signed values (libpng's heuristic)."""
    prev = bytes(SIZE * 4)
    data = bytearray()
    for row in rows:
        candidates = [filter_row(kind, row, prev) for kind in range(5)]
        data += min(candidates, key=lambda f: sum(v if v < 128 else 256 - v for v in f[1:]))
        prev = row
    return bytes(data)


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    try:
        with open(ICC_PATH, "rb") as f:
            profile = f.read()
    except OSError as e:
        sys.exit(f"make_favicon.py: cannot read the sRGB profile {ICC_PATH} ({e.strerror}); "
                 "install Debian's icc-profiles-free")

    canvas = Canvas(SIZE)
    draw(canvas)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"iCCP", b"sRGB\0\0" + zlib.compress(profile, 9))
    png += chunk(b"IDAT", zlib.compress(scanlines(canvas.rgba_rows()), 9))
    png += chunk(b"IEND", b"")
    with open(sys.argv[1], "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
