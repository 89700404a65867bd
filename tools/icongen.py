#!/usr/bin/env python3
"""Draws the game's icon: a street at night running into the distance, its centre line
dashed in yellow, under a police light bar (red and blue). Writes one PNG per hicolor size
into packaging/icons/hicolor/<n>x<n>/apps/backstreets.png (or under --out DIR).

Only the standard library: shapes are tested per pixel at 4 x 4 samples for smooth edges.
"""

import argparse
import math
import pathlib
import struct
import zlib

SIZES = (16, 32, 48, 64, 128, 256)
SAMPLES = 4

NIGHT_TOP = (20, 24, 48)
NIGHT_BOTTOM = (46, 40, 70)
ROAD = (58, 60, 66)
KERB = (150, 150, 150)
LINE = (250, 204, 40)
RED = (235, 40, 40)
BLUE = (40, 110, 250)
BAR = (30, 30, 34)


def inside_rounded_square(x, y, radius):
    """(x, y) in [0, 1]^2 within a square with rounded corners."""
    cx = min(max(x, radius), 1 - radius)
    cy = min(max(y, radius), 1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def road_half_width(y):
    """The road narrows from the bottom edge to the horizon at y = 0.42."""
    horizon = 0.42
    if y < horizon:
        return -1.0
    return 0.02 + (y - horizon) / (1 - horizon) * 0.46


def colour_at(x, y):
    """The icon's colour at (x, y), y down, or None outside it."""
    if not inside_rounded_square(x, y, 0.18):
        return None
    t = y
    sky = tuple(int(a + (b - a) * t) for a, b in zip(NIGHT_TOP, NIGHT_BOTTOM))
    # The light bar: a dark bar with a red and a blue lamp, glowing.
    if 0.16 <= y <= 0.30 and 0.22 <= x <= 0.78:
        if 0.19 <= y <= 0.27 and 0.26 <= x <= 0.47:
            return RED
        if 0.19 <= y <= 0.27 and 0.53 <= x <= 0.74:
            return BLUE
        return BAR
    glow_red = max(0.0, 1 - math.hypot(x - 0.36, y - 0.23) / 0.30)
    glow_blue = max(0.0, 1 - math.hypot(x - 0.64, y - 0.23) / 0.30)
    colour = [
        sky[0] + glow_red * 90,
        sky[1] + glow_red * 10 + glow_blue * 30,
        sky[2] + glow_blue * 110,
    ]
    half = road_half_width(y)
    offset = abs(x - 0.5)
    if half > 0 and offset <= half:
        if offset > half * 0.90:
            return KERB
        # Dashes get longer towards the viewer, as they would in perspective.
        depth = (y - 0.42) / 0.58
        phase = (math.sqrt(depth) * 5.0) % 1.0
        if offset <= half * 0.06 + 0.004 and phase < 0.55 and depth > 0.04:
            return LINE
        return ROAD
    return tuple(int(min(255, c)) for c in colour)


def draw(size):
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            total = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / size
                    y = (py + (sy + 0.5) / SAMPLES) / size
                    c = colour_at(x, y)
                    if c is None:
                        continue
                    total[0] += c[0]
                    total[1] += c[1]
                    total[2] += c[2]
                    total[3] += 255
            n = SAMPLES * SAMPLES
            alpha = total[3] / n
            if alpha == 0:
                row += bytes(4)
                continue
            covered = total[3] / 255
            row += bytes(
                (
                    int(round(total[0] / covered)),
                    int(round(total[1] / covered)),
                    int(round(total[2] / covered)),
                    int(round(alpha)),
                )
            )
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", header)
        + chunk(b"IDAT", zlib.compress(raw, 9))
        + chunk(b"IEND", b"")
    )


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    root = pathlib.Path(__file__).resolve().parent.parent
    parser.add_argument("--out", type=pathlib.Path, default=root / "packaging" / "icons")
    parser.add_argument("--check", action="store_true",
                        help="write nothing; fail when a committed icon is not what this draws")
    args = parser.parse_args()
    stale = []
    for size in SIZES:
        path = args.out / "hicolor" / f"{size}x{size}" / "apps" / "backstreets.png"
        drawn = png(size, draw(size))
        if args.check:
            if not path.is_file() or path.read_bytes() != drawn:
                stale.append(str(path))
            continue
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(drawn)
        print(path)
    if stale:
        print("icongen: not what tools/icongen.py draws (run it again):", *stale, sep="\n  ")
        raise SystemExit(1)


if __name__ == "__main__":
    main()
