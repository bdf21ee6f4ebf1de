#!/usr/bin/env python3
"""Draws the installer's icon and writes tools/setup_orvane.ico.

Five images: 16, 24, 32 and 48 pixels as 32-bit bitmaps, 256 pixels as PNG.
The picture: a disc on a dark rounded tile with a green arrow pointing down
into it (a game built from your own disc). Standard library only.
"""
import math
import os
import struct
import sys
import zlib

SIZES_BMP = (16, 24, 32, 48)
SIZE_PNG = 256


def clamp(v):
    return 0.0 if v < 0 else 1.0 if v > 1 else v


def rounded_box(x, y, half, radius):
    qx, qy = abs(x) - half + radius, abs(y) - half + radius
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def arrow(x, y):
    """Signed distance (negative inside) of a down arrow in the lower right."""
    ax, ay = x - 0.20, y - 0.16
    stem = max(abs(ax) - 0.07, max(-0.20 - ay, ay - 0.02))
    # triangle: base at ay = 0 (half width 0.18), apex at ay = 0.20
    k = 0.20 / 0.18
    edge = (k * abs(ax) + ay - 0.20) / math.hypot(k, 1.0)
    head = max(edge, -ay)
    return min(stem, head)


def sample(x, y):
    """Colour (r, g, b, a) at a point of the unit square centred on 0."""
    tile = rounded_box(x, y, 0.47, 0.14)
    if tile > 0:
        return (0.0, 0.0, 0.0, 0.0)
    # tile: deep blue-violet with a soft vertical gradient
    g = clamp(0.5 - y)
    col = [0.10 + 0.08 * g, 0.12 + 0.10 * g, 0.28 + 0.18 * g]
    # disc, offset up-left
    dx, dy = x + 0.06, y + 0.06
    r = math.hypot(dx, dy)
    if 0.07 < r < 0.34:
        angle = math.atan2(dy, dx)
        sheen = 0.5 + 0.5 * math.cos(2 * angle + 0.8)
        base = 0.72 + 0.22 * sheen
        col = [base * 0.92, base * 0.95, base]
        if 0.22 < r < 0.25:
            col = [0.55 + 0.3 * sheen, 0.35 + 0.4 * sheen, 0.85]
    elif r <= 0.07 and r > 0.035:
        col = [0.55, 0.58, 0.66]
    # down arrow with a dark outline
    d = arrow(x, y)
    if d < 0.035:
        col = [0.05, 0.08, 0.12]
    if d < 0.0:
        col = [0.28, 0.82, 0.42]
    return (col[0], col[1], col[2], 1.0)


def render(size):
    ss = 4 if size <= 48 else 2
    px = []
    for j in range(size):
        row = []
        for i in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sj in range(ss):
                for si in range(ss):
                    x = (i + (si + 0.5) / ss) / size - 0.5
                    y = (j + (sj + 0.5) / ss) / size - 0.5
                    r, g, b, a = sample(x, y)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = ss * ss
            a = acc[3] / n
            if a > 0:
                r, g, b = (acc[k] / acc[3] for k in range(3))
            else:
                r = g = b = 0.0
            row.append(tuple(int(round(clamp(v) * 255)) for v in (r, g, b, a)))
        px.append(row)
    return px


def bmp_entry(px, size):
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    xor = bytearray()
    for row in reversed(px):
        for r, g, b, a in row:
            xor += bytes((b, g, r, a))
    mask_row = ((size + 31) // 32) * 4
    and_mask = bytes(mask_row * size)
    return header + bytes(xor) + and_mask


def png_entry(px, size):
    raw = bytearray()
    for row in px:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    ihdr = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "setup_orvane.ico")
    images = [(s, bmp_entry(render(s), s)) for s in SIZES_BMP]
    images.append((SIZE_PNG, png_entry(render(SIZE_PNG), SIZE_PNG)))
    head = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    dirs, blobs = b"", b""
    for size, blob in images:
        dim = 0 if size >= 256 else size
        dirs += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
        blobs += blob
    with open(out, "wb") as f:
        f.write(head + dirs + blobs)
    print(out)


if __name__ == "__main__":
    main()
