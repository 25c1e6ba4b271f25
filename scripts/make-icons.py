#!/usr/bin/env python3
"""Draws the game's icon (a red hatchback from behind on a road to the horizon) as PNG files.

Usage: make-icons.py OUT_DIR [SIZE ...]
Writes OUT_DIR/<size>x<size>/apps/fuelrush.png for each size (default: the usual hicolor sizes).
Shapes are signed distances with a one-pixel soft edge, so small sizes stay clean without
supersampling; only the standard library is used.
"""
import os
import struct
import sys
import zlib

SIZES = [16, 24, 32, 48, 64, 128, 256, 512]

SKY_TOP = (0.25, 0.58, 0.88)
SKY_LOW = (0.78, 0.90, 0.96)
GRASS = (0.42, 0.62, 0.30)
ROAD = (0.44, 0.42, 0.40)
KERB = (0.95, 0.95, 0.95)
PAINT = (0.86, 0.13, 0.11)
PAINT_DARK = (0.62, 0.07, 0.06)
GLASS = (0.12, 0.15, 0.20)
TYRE = (0.08, 0.08, 0.09)
LAMP = (1.0, 0.82, 0.25)


def clamp01(v):
    return 0.0 if v < 0 else 1.0 if v > 1 else v


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def rounded_box(px, py, x0, y0, x1, y1, r):
    """Signed distance to a rounded rectangle (negative inside)."""
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - r, (y1 - y0) / 2 - r
    qx, qy = abs(px - cx) - hx, abs(py - cy) - hy
    ox, oy = max(qx, 0.0), max(qy, 0.0)
    return (ox * ox + oy * oy) ** 0.5 + min(max(qx, qy), 0.0) - r


def road_edge(py):
    """Half width of the road at height py (it narrows to the horizon at 0.5)."""
    t = clamp01((py - 0.5) / 0.5)
    return 0.03 + t * 0.42


def pixel(px, py, aa):
    """Colour and coverage of one pixel centre in unit coordinates."""
    def cover(d):
        return clamp01(0.5 - d / aa)

    # land and sky
    if py < 0.5:
        c = mix(SKY_TOP, SKY_LOW, py / 0.5)
    else:
        c = GRASS
    # the road with kerbs and a dashed centre line
    half = road_edge(py)
    if py >= 0.5:
        d_road = abs(px - 0.5) - half
        c = mix(c, KERB, cover(d_road - 0.02 * (py - 0.5) * 2))
        c = mix(c, ROAD, cover(d_road))
        dash = ((py - 0.5) * 14) % 1.0 < 0.5
        if dash:
            c = mix(c, KERB, cover(abs(px - 0.5) - 0.006 - 0.01 * (py - 0.5)))
    # the car from behind
    c = mix(c, TYRE, cover(rounded_box(px, py, 0.27, 0.74, 0.39, 0.88, 0.03)))
    c = mix(c, TYRE, cover(rounded_box(px, py, 0.61, 0.74, 0.73, 0.88, 0.03)))
    c = mix(c, PAINT_DARK, cover(rounded_box(px, py, 0.24, 0.60, 0.76, 0.83, 0.06)))
    c = mix(c, PAINT, cover(rounded_box(px, py, 0.25, 0.59, 0.75, 0.80, 0.06)))
    c = mix(c, PAINT, cover(rounded_box(px, py, 0.31, 0.42, 0.69, 0.64, 0.08)))
    c = mix(c, GLASS, cover(rounded_box(px, py, 0.35, 0.46, 0.65, 0.60, 0.05)))
    c = mix(c, LAMP, cover(rounded_box(px, py, 0.27, 0.64, 0.36, 0.69, 0.02)))
    c = mix(c, LAMP, cover(rounded_box(px, py, 0.64, 0.64, 0.73, 0.69, 0.02)))
    c = mix(c, TYRE, cover(rounded_box(px, py, 0.42, 0.72, 0.58, 0.76, 0.01)))
    # the rounded square everything sits in
    alpha = cover(rounded_box(px, py, 0.02, 0.02, 0.98, 0.98, 0.18))
    return c, alpha


def render(size):
    aa = 1.0 / size
    rows = []
    for y in range(size):
        row = bytearray([0])  # filter type: none
        for x in range(size):
            (r, g, b), a = pixel((x + 0.5) / size, (y + 0.5) / size, aa)
            row += bytes((round(r * 255), round(g * 255), round(b * 255), round(a * 255)))
        rows.append(bytes(row))
    return b"".join(rows)


def png(size, raw):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    out = argv[1]
    sizes = [int(s) for s in argv[2:]] or SIZES
    for size in sizes:
        folder = os.path.join(out, f"{size}x{size}", "apps")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, "fuelrush.png")
        tmp = path + ".tmp"
        with open(tmp, "wb") as f:
            f.write(png(size, render(size)))
        os.replace(tmp, path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
