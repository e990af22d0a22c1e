#!/usr/bin/env python3
"""Draws the pictures of the example site (examples/site): calm landscapes of
sky, sun and hills (one under a name with umlauts and spaces), a chart of a
garden's beds, and a site icon. The drawings are made here from a few sine
waves, so the example has no picture from elsewhere; libvips' command-line
tool (libvips-tools) writes them as JPEG and PNG.

usage: make_example_pictures.py SITE_DIR
"""

import math
import os
import subprocess
import sys
import tempfile


def mix(c0, c1, t):
    t = 0.0 if t < 0.0 else 1.0 if t > 1.0 else t
    return tuple(a + (b - a) * t for a, b in zip(c0, c1))


def landscape(width, height, sky_top, sky_low, sun, hills, seed):
    """Rows of RGB bytes: a sky graded to the horizon, a sun, layered hills."""
    rows = []
    sun_x, sun_y, sun_r = sun
    for y in range(height):
        v = y / height
        row = bytearray()
        sky = mix(sky_top, sky_low, v * 1.4)
        for x in range(width):
            u = x / width
            c = sky
            d = math.hypot(u * width - sun_x * width, y - sun_y * height) / (sun_r * height)
            if d < 1.0:
                c = mix((255, 244, 214), c, d ** 6)
            elif d < 3.0:
                c = mix((255, 226, 170), c, 0.75 + 0.25 * (d - 1.0) / 2.0)
            for i, (base, amp, freq, colour) in enumerate(hills):
                ridge = base + amp * math.sin(freq * u * math.tau + seed * (i + 1)) \
                    + amp * 0.35 * math.sin(freq * 2.7 * u * math.tau + seed)
                if v > ridge:
                    c = mix(colour, (12, 18, 16), (v - ridge) * 1.6)
            grain = ((x * 7919 + y * 104729 + seed * 31) % 5 - 2) * 0.5
            row.extend(max(0, min(255, int(ch + grain))) for ch in c)
        rows.append(bytes(row))
    return rows


def beds(width, height):
    """A chart of four garden beds on paper."""
    paper = (243, 238, 226)
    colours = [(98, 140, 74), (196, 120, 72), (120, 104, 168), (206, 170, 70)]
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            c = paper
            if x % 40 == 0 or y % 40 == 0:
                c = (220, 214, 200)
            for i, colour in enumerate(colours):
                x0 = 60 + i * (width - 120) // 4
                x1 = x0 + (width - 120) // 4 - 30
                top = 120 + 60 * (i % 2)
                if x0 <= x < x1 and top <= y < height - 100:
                    c = colour
                    if (x - x0) % 24 < 3:
                        c = mix(colour, (255, 255, 255), 0.35)
            row.extend(int(ch) for ch in c)
        rows.append(bytes(row))
    return rows


def icon(size):
    """A light leaf on a dark green disc."""
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            u, v = (x + 0.5) / size - 0.5, (y + 0.5) / size - 0.5
            c = (0, 0, 0)
            if math.hypot(u, v) < 0.48:
                c = (24, 64, 44)
                a, b = (u + v) / math.sqrt(2), (u - v) / math.sqrt(2)
                if (a / 0.36) ** 2 + (b / 0.16) ** 2 < 1.0:
                    c = mix((150, 214, 120), (46, 125, 50), abs(b) / 0.16)
            row.extend(int(ch) for ch in c)
        rows.append(bytes(row))
    return rows


def write(rows, path):
    """The rows through a PPM file and vips, which picks the format by `path`."""
    height, width = len(rows), len(rows[0]) // 3
    with tempfile.NamedTemporaryFile(suffix=".ppm", delete=False) as f:
        f.write(b"P6 %d %d 255\n" % (width, height))
        for r in rows:
            f.write(r)
    try:
        subprocess.run(["vips", "copy", f.name, path], check=True)
    finally:
        os.unlink(f.name)


def main():
    site = sys.argv[1]
    pages = os.path.join(site, "pages")
    write(landscape(1600, 800, (70, 110, 160), (236, 196, 150), (0.72, 0.42, 0.07),
                    [(0.62, 0.05, 1.3, (86, 120, 78)), (0.74, 0.06, 2.1, (52, 88, 58))], 1),
          os.path.join(pages, "garden", "cover.jpg[Q=82,strip]"))
    write(beds(1200, 800), os.path.join(pages, "garden", "beds.png"))
    write(landscape(1600, 800, (28, 40, 84), (220, 128, 96), (0.30, 0.55, 0.06),
                    [(0.66, 0.04, 1.7, (60, 70, 110)), (0.80, 0.03, 3.1, (30, 44, 70))], 2),
          os.path.join(pages, "river", "cover.jpg[Q=82,strip]"))
    write(landscape(1600, 900, (120, 160, 190), (232, 232, 214), (0.50, 0.30, 0.05),
                    [(0.58, 0.07, 0.9, (140, 150, 120)), (0.70, 0.05, 2.4, (96, 110, 86))], 3),
          os.path.join(pages, "notes", "cover.jpg[Q=82,strip]"))
    write(landscape(1600, 800, (96, 60, 110), (250, 180, 120), (0.85, 0.50, 0.08),
                    [(0.64, 0.06, 1.1, (120, 80, 70)), (0.76, 0.04, 2.6, (70, 46, 50))], 4),
          os.path.join(pages, "workshop", "cover.jpg[Q=82,strip]"))
    # A name with umlauts and spaces, as people name their pictures.
    write(landscape(1600, 800, (150, 172, 204), (226, 234, 242), (0.38, 0.36, 0.05),
                    [(0.60, 0.05, 1.5, (176, 190, 206)), (0.73, 0.05, 2.8, (96, 112, 128))], 5),
          os.path.join(pages, "frost", "Bäume im Wald.jpg[Q=82,strip]"))
    # The legal notice has none: its tile is plain black.
    write(landscape(1600, 800, (36, 70, 90), (170, 200, 190), (0.62, 0.40, 0.05),
                    [(0.61, 0.05, 1.9, (60, 100, 96)), (0.76, 0.05, 1.3, (34, 64, 60))], 7),
          os.path.join(pages, "datenschutz", "cover.jpg[Q=82,strip]"))
    write(icon(128), os.path.join(site, "static", "favicon.png"))


if __name__ == "__main__":
    main()
