#!/usr/bin/env python3
"""Draws the 16x16 panel icons of the sample descriptors as tiny PNG files.

The icons are simple geometric shapes drawn on a 1-bit canvas and written as
palette PNGs (transparent background, one ink colour) with zlib and struct
alone. The PNGs are committed; run this script again only to change them:

    python3 samples/icons/make_icons.py
"""
import math
import os
import struct
import zlib

SIZE = 16
INK = (0x26, 0x32, 0x38)


def canvas():
    return [[0] * SIZE for _ in range(SIZE)]


def plot(c, x, y):
    if 0 <= x < SIZE and 0 <= y < SIZE:
        c[y][x] = 1


def fill(c, inside):
    """Sets every pixel whose centre satisfies inside(x, y)."""
    for y in range(SIZE):
        for x in range(SIZE):
            if inside(x + 0.5, y + 0.5):
                c[y][x] = 1


def clear(c, inside):
    for y in range(SIZE):
        for x in range(SIZE):
            if inside(x + 0.5, y + 0.5):
                c[y][x] = 0


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def disk(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r, width):
    return lambda x, y: (r - width) ** 2 <= (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def polygon(points):
    def inside(x, y):
        hit = False
        n = len(points)
        for i in range(n):
            (ax, ay), (bx, by) = points[i], points[(i + 1) % n]
            if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                hit = not hit
        return hit

    return inside


def segment(ax, ay, bx, by, width):
    def inside(x, y):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        px, py = ax + t * dx, ay + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= (width / 2) ** 2

    return inside


def star(cx, cy, outer, inner):
    points = []
    for k in range(10):
        r = outer if k % 2 == 0 else inner
        a = -math.pi / 2 + k * math.pi / 5
        points.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return polygon(points)


def rotate(c):
    """A quarter turn clockwise."""
    return [[c[SIZE - 1 - x][y] for x in range(SIZE)] for y in range(SIZE)]


def from_art(rows):
    c = canvas()
    for y, row in enumerate(rows):
        for x, ch in enumerate(row):
            if ch == "#":
                c[y][x] = 1
    return c


def arrow_up():
    c = canvas()
    fill(c, polygon([(8, 1.5), (14.5, 8.5), (1.5, 8.5)]))
    fill(c, rect(5.5, 8, 10.5, 14.5))
    return c


def magnifier(plus):
    c = canvas()
    fill(c, ring(6.5, 6.5, 5.5, 1.6))
    fill(c, segment(10.5, 10.5, 14.5, 14.5, 2.6))
    fill(c, rect(4.5, 5.8, 8.5, 7.2))
    if plus:
        fill(c, rect(5.8, 4.5, 7.2, 8.5))
    return c


def focus_near():
    # A flower: four petals round a centre, on a stalk.
    c = canvas()
    for dx, dy in ((0, -3), (3, 0), (0, 3), (-3, 0)):
        fill(c, disk(8 + dx, 6 + dy, 2.3))
    clear(c, disk(8, 6, 1.4))
    fill(c, rect(7.4, 9, 8.6, 15))
    return c


def focus_far():
    # Two mountains.
    c = canvas()
    fill(c, polygon([(0.5, 14.5), (6, 4), (11.5, 14.5)]))
    fill(c, polygon([(6.5, 14.5), (11, 7), (15.5, 14.5)]))
    return c


def iris(open_):
    c = canvas()
    if open_:
        fill(c, ring(8, 8, 7, 1.5))
        fill(c, ring(8, 8, 3.5, 1.2))
    else:
        fill(c, disk(8, 8, 7))
        clear(c, disk(8, 8, 1.6))
    return c


def preset_go():
    c = canvas()
    fill(c, star(8, 8.5, 7.5, 3.2))
    return c


def preset_set():
    # An arrow down onto a bar: "store here".
    c = canvas()
    fill(c, rect(6, 1, 10, 6))
    fill(c, polygon([(1.5, 6), (14.5, 6), (8, 12.5)]))
    fill(c, rect(1.5, 13.5, 14.5, 15))
    return c


def preset_clear():
    c = canvas()
    fill(c, segment(3, 3, 13, 13, 2.4))
    fill(c, segment(13, 3, 3, 13, 2.4))
    return c


def bulb(lit):
    c = canvas()
    if lit:
        fill(c, disk(8, 6.5, 5.5))
    else:
        fill(c, ring(8, 6.5, 5.5, 1.5))
    fill(c, rect(5.5, 11.5, 10.5, 12.8))
    fill(c, rect(6, 13.8, 10, 15))
    return c


def home():
    c = canvas()
    fill(c, polygon([(8, 1), (15.5, 8), (0.5, 8)]))
    fill(c, rect(2.5, 8, 13.5, 15))
    clear(c, rect(6.5, 10, 9.5, 15))
    return c


def power():
    c = canvas()
    fill(c, ring(8, 8.5, 6.5, 1.6))
    clear(c, polygon([(8, 8.5), (4, 0), (12, 0)]))
    fill(c, rect(7.2, 0.5, 8.8, 8))
    return c


def standby():
    # A crescent moon.
    c = canvas()
    fill(c, disk(8, 8, 6.8))
    clear(c, disk(11, 5.5, 5.6))
    return c


def camera():
    c = canvas()
    fill(c, rect(1, 4.5, 15, 13.5))
    fill(c, rect(4, 2.5, 8, 4.5))
    clear(c, disk(8.5, 9, 3.2))
    fill(c, disk(8.5, 9, 1.6))
    return c


def grid(n):
    """n by n panes inside one 15x15 frame."""
    c = canvas()
    lines = [round(i * 14 / n) for i in range(n + 1)]
    for v in lines:
        for t in range(15):
            plot(c, v, t)
            plot(c, t, v)
    return c


LETTER_A = [
    "................",
    "................",
    "......####......",
    ".....##..##.....",
    "....##....##....",
    "....##....##....",
    "...##......##...",
    "...##......##...",
    "...##########...",
    "...##########...",
    "..##........##..",
    "..##........##..",
    "..##........##..",
    "..##........##..",
    "................",
    "................",
]

LETTER_M = [
    "................",
    "................",
    "..##........##..",
    "..###......###..",
    "..####....####..",
    "..##.##..##.##..",
    "..##..####..##..",
    "..##...##...##..",
    "..##........##..",
    "..##........##..",
    "..##........##..",
    "..##........##..",
    "..##........##..",
    "..##........##..",
    "................",
    "................",
]


def icons():
    up = arrow_up()
    right = rotate(up)
    down = rotate(right)
    left = rotate(down)
    return {
        "up": up,
        "right": right,
        "down": down,
        "left": left,
        "zoom-in": magnifier(True),
        "zoom-out": magnifier(False),
        "focus-near": focus_near(),
        "focus-far": focus_far(),
        "focus-auto": from_art(LETTER_A),
        "focus-manual": from_art(LETTER_M),
        "iris-open": iris(True),
        "iris-close": iris(False),
        "preset-go": preset_go(),
        "preset-set": preset_set(),
        "preset-clear": preset_clear(),
        "aux-on": bulb(True),
        "aux-off": bulb(False),
        "home": home(),
        "power": power(),
        "standby": standby(),
        "camera": camera(),
        "layout-1": grid(1),
        "layout-4": grid(2),
        "layout-9": grid(3),
        "layout-16": grid(4),
    }


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(c):
    # Colour type 3 (palette), bit depth 1: entry 0 transparent, entry 1 ink.
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 1, 3, 0, 0, 0)
    palette = bytes((0, 0, 0)) + bytes(INK)
    alpha = bytes((0,))
    raw = b""
    for row in c:
        bits = 0
        for x in range(SIZE):
            bits = bits << 1 | row[x]
        raw += b"\x00" + struct.pack(">H", bits)
    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", header)
        + chunk(b"PLTE", palette)
        + chunk(b"tRNS", alpha)
        + chunk(b"IDAT", zlib.compress(raw, 9))
        + chunk(b"IEND", b"")
    )


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name, c in sorted(icons().items()):
        with open(os.path.join(here, name + ".png"), "wb") as out:
            out.write(png(c))


if __name__ == "__main__":
    main()
