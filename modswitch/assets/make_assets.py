#!/usr/bin/env python3
"""Draws the switcher's own pictures: the 570 x 399 title picture (24-bit RGB PNG) and the 32 x 32 program
icon (PNG with a 256-colour palette). Standard library only; the output is committed, so the build never runs
this. Run it from anywhere: python3 make_assets.py"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# 5 x 7 block letters for the title.
GLYPHS = {
    "Z": ["11111", "00001", "00010", "00100", "01000", "10000", "11111"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "0": ["01110", "10011", "10101", "10101", "10101", "11001", "01110"],
    "2": ["01110", "10001", "00001", "00010", "00100", "01000", "11111"],
    "4": ["00010", "00110", "01010", "10010", "11111", "00010", "00010"],
    " ": ["00000"] * 7,
}


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def write_png(path, width, height, color_type, rows, palette=None, transparency=None):
    raw = bytearray()
    for row in rows:
        raw.append(0)
        raw.extend(row)
    out = b"\x89PNG\r\n\x1a\n"
    out += png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, color_type, 0, 0, 0))
    if palette is not None:
        out += png_chunk(b"PLTE", bytes(c for rgb in palette for c in rgb))
    if transparency is not None:
        out += png_chunk(b"tRNS", bytes(transparency))
    out += png_chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    out += png_chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(out)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


class Canvas:
    def __init__(self, width, height, color):
        self.w, self.h = width, height
        self.px = [[color] * width for _ in range(height)]

    def blend(self, x, y, color, alpha):
        if 0 <= x < self.w and 0 <= y < self.h and alpha > 0:
            self.px[y][x] = mix(self.px[y][x], color, min(alpha, 1.0))

    def rect(self, x0, y0, x1, y1, color, alpha=1.0):
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                self.blend(x, y, color, alpha)

    def shape(self, inside, box, color, alpha=1.0, samples=3):
        """Fills the pixels of box where inside(x, y) holds, smoothing the edge by supersampling."""
        x0, y0, x1, y1 = (int(v) for v in box)
        step = 1.0 / samples
        for y in range(max(0, y0), min(self.h, y1 + 1)):
            for x in range(max(0, x0), min(self.w, x1 + 1)):
                hits = 0
                for sy in range(samples):
                    for sx in range(samples):
                        if inside(x + (sx + 0.5) * step, y + (sy + 0.5) * step):
                            hits += 1
                if hits:
                    self.blend(x, y, color, alpha * hits / (samples * samples))

    def rows(self):
        return [bytes(max(0, min(255, int(round(c)))) for p in row for c in p) for row in self.px]


def text(canvas, s, x, y, cell, color, shadow=None):
    for dx, dy, col in ([(cell // 2, cell // 2, shadow)] if shadow else []) + [(0, 0, color)]:
        cx = x + dx
        for ch in s:
            for r, line in enumerate(GLYPHS[ch]):
                for c, bit in enumerate(line):
                    if bit == "1":
                        x0, y0 = cx + c * cell, y + dy + r * cell
                        if col is color:
                            # Lit from above: lighter at the top of each letter.
                            for yy in range(y0, y0 + cell):
                                t = (yy - y) / (7.0 * cell)
                                canvas.rect(x0, yy, x0 + cell, yy + 1, mix((255, 236, 150), col, t))
                        else:
                            canvas.rect(x0, y0, x0 + cell, y0 + cell, col, 0.8)
            cx += 6 * cell


def title_picture():
    w, h = 570, 399
    cv = Canvas(w, h, (0, 0, 0))
    horizon = 215
    # Night sky over the stand.
    for y in range(horizon):
        cv.rect(0, y, w, y + 1, mix((6, 10, 34), (44, 58, 120), y / horizon))
    # Stars, placed by a fixed rule so the picture is the same every time.
    for i in range(70):
        sx, sy = (i * 97 + 13) % w, (i * 53 + 7) % 110
        cv.blend(sx, sy, (255, 255, 235), 0.35 + (i % 5) * 0.12)
    # The stand: a dark bowl with rows of crowd lights.
    def stand(x, y):
        top = 128 + 26 * ((x - w / 2) / (w / 2)) ** 2
        return top <= y < horizon
    cv.shape(stand, (0, 120, w - 1, horizon), (22, 24, 40), samples=2)
    for row in range(7):
        yy = 150 + row * 9
        for x in range(4 + row % 2 * 3, w, 7):
            if yy > 128 + 26 * ((x - w / 2) / (w / 2)) ** 2 + 3:
                shade = ((x * 7 + row * 13) % 5) / 4
                cv.blend(x, yy, mix((200, 40, 40), (240, 240, 240), shade), 0.7)
                cv.blend(x + 1, yy, mix((200, 40, 40), (240, 240, 240), shade), 0.4)
    # Floodlights with their beams.
    for fx in (70, 330):
        cv.rect(fx - 2, 40, fx + 2, 140, (60, 62, 80))
        cv.rect(fx - 18, 28, fx + 18, 42, (235, 240, 255))
        def beam(x, y, fx=fx):
            if y < 42 or y > horizon + 120:
                return False
            spread = (y - 42) * 0.55 + 18
            return abs(x - fx - (y - 42) * 0.25) < spread
        cv.shape(beam, (fx - 160, 42, fx + 200, horizon + 120), (255, 250, 215), alpha=0.10, samples=1)
    # The pitch: stripes that widen towards the viewer.
    for y in range(horizon, h):
        depth = (y - horizon) / (h - horizon)
        stripe = int(math.sqrt(depth) * 9) % 2
        base = (38, 128, 46) if stripe else (30, 108, 38)
        cv.rect(0, y, w, y + 1, mix(base, (70, 170, 70), depth * 0.3))
    line = (240, 244, 236)
    cv.rect(0, horizon + 2, w, horizon + 4, line, 0.9)
    cv.shape(lambda x, y: abs(x - 300 - (y - horizon) * 0.35) < 1.2 + (y - horizon) * 0.006,
             (280, horizon, 420, h - 1), line, alpha=0.9)
    def circle(x, y):
        d = ((x - 335) / 120) ** 2 + ((y - 300) / 50) ** 2
        return 0.93 < d < 1.0
    cv.shape(circle, (200, 245, 470, 355), line, alpha=0.9)
    # The ball in the foreground.
    bx, by, br = 150, 338, 30
    cv.shape(lambda x, y: (x - bx) ** 2 + ((y - by - br * 0.9) * 2.2) ** 2 < br ** 2,
             (bx - br, by + br // 2, bx + br, by + br + 14), (10, 40, 12), alpha=0.5)
    cv.shape(lambda x, y: (x - bx) ** 2 + (y - by) ** 2 < br ** 2, (bx - br, by - br, bx + br, by + br), (246, 246, 246))
    def pentagon(cx, cy, r, rot):
        pts = [(cx + r * math.cos(rot + k * 2 * math.pi / 5), cy + r * math.sin(rot + k * 2 * math.pi / 5)) for k in range(5)]
        def inside(x, y):
            if (x - bx) ** 2 + (y - by) ** 2 >= br ** 2:
                return False
            for k in range(5):
                (x1, y1), (x2, y2) = pts[k], pts[(k + 1) % 5]
                if (x2 - x1) * (y - y1) - (y2 - y1) * (x - x1) < 0:
                    return False
            return True
        return inside
    cv.shape(pentagon(bx, by, 10, -math.pi / 2), (bx - br, by - br, bx + br, by + br), (20, 20, 24))
    for k in range(5):
        a = -math.pi / 2 + k * 2 * math.pi / 5 + math.pi / 5
        cv.shape(pentagon(bx + 27 * math.cos(a), by + 27 * math.sin(a), 10, a), (bx - br, by - br, bx + br, by + br), (20, 20, 24))
    # Shading that makes the ball round.
    cv.shape(lambda x, y: (x - bx) ** 2 + (y - by) ** 2 < br ** 2 and (x - bx + 12) ** 2 + (y - by + 12) ** 2 > (br + 4) ** 2,
             (bx - br, by - br, bx + br, by + br), (60, 70, 90), alpha=0.35)
    # The title, upper left; the top right stays calm under the buttons.
    text(cv, "ZLMR", 28, 30, 11, (230, 170, 30), shadow=(0, 0, 0))
    text(cv, "2004", 30, 122, 6, (210, 220, 240), shadow=(0, 0, 0))
    text(cv, "TOPAZ", 190, 122, 6, (120, 210, 255), shadow=(0, 0, 0))
    # A thin frame.
    for y in range(h):
        for x in (0, 1, w - 2, w - 1):
            cv.blend(x, y, (0, 0, 0), 0.6)
    for x in range(w):
        for y in (0, 1, h - 2, h - 1):
            cv.blend(x, y, (0, 0, 0), 0.6)
    write_png(os.path.join(HERE, "title.png"), w, h, 2, cv.rows())


def icon():
    n = 32
    cv = Canvas(n, n, (0, 0, 0))
    coverage = [[0.0] * n for _ in range(n)]
    # A ball on a green disc.
    disc = lambda x, y: (x - 16) ** 2 + (y - 16) ** 2 < 15.5 ** 2
    cv.shape(disc, (0, 0, n - 1, n - 1), (30, 120, 40), samples=4)
    for y in range(n):
        for x in range(n):
            hits = sum(disc(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4) for sy in range(4) for sx in range(4))
            coverage[y][x] = hits / 16
            if hits:
                cv.px[y][x] = mix((30, 120, 40), (90, 190, 80), max(0.0, 1 - ((x - 10) ** 2 + (y - 10) ** 2) / 500))
    bx, by, br = 16, 16, 10.5
    cv.shape(lambda x, y: (x - bx) ** 2 + (y - by) ** 2 < br ** 2, (4, 4, 28, 28), (248, 248, 248), samples=4)
    def pent(cx, cy, r, rot):
        pts = [(cx + r * math.cos(rot + k * 2 * math.pi / 5), cy + r * math.sin(rot + k * 2 * math.pi / 5)) for k in range(5)]
        def inside(x, y):
            if (x - bx) ** 2 + (y - by) ** 2 >= br ** 2:
                return False
            return all((pts[(k + 1) % 5][0] - pts[k][0]) * (y - pts[k][1]) - (pts[(k + 1) % 5][1] - pts[k][1]) * (x - pts[k][0]) >= 0 for k in range(5))
        return inside
    cv.shape(pent(bx, by, 4, -math.pi / 2), (4, 4, 28, 28), (20, 20, 24), samples=4)
    for k in range(5):
        a = -math.pi / 2 + k * 2 * math.pi / 5 + math.pi / 5
        cv.shape(pent(bx + 9.5 * math.cos(a), by + 9.5 * math.sin(a), 4, a), (4, 4, 28, 28), (20, 20, 24), samples=4)
    # 256 colours: index 0 is transparent, then a 6 x 6 x 6 cube and 39 greys.
    palette = [(0, 0, 0)]
    palette += [(r * 51, g * 51, b * 51) for r in range(6) for g in range(6) for b in range(6)]
    palette += [(int(i * 255 / 40), int(i * 255 / 40), int(i * 255 / 40)) for i in range(1, 40)]
    def nearest(c):
        return min(range(1, 256), key=lambda i: sum((palette[i][k] - c[k]) ** 2 for k in range(3)))
    rows = []
    for y in range(n):
        row = bytearray()
        for x in range(n):
            row.append(nearest(cv.px[y][x]) if coverage[y][x] >= 0.5 else 0)
        rows.append(bytes(row))
    write_png(os.path.join(HERE, "modswitch.png"), n, n, 3, rows, palette=palette, transparency=[0])


if __name__ == "__main__":
    title_picture()
    icon()
