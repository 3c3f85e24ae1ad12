#!/usr/bin/env python3
"""Draws the archive window's icon: a crate with a drawer and a label, as a 64 x 64 RGBA PNG. Standard library
only; the output is committed, so the build never runs this. Run it from anywhere: python3 make_icon.py"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SIZE = 64


def png(width, height, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + bytes(row) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def pixel(x, y):
    clear = (0, 0, 0, 0)
    outline = (60, 38, 18, 255)
    wood = (196, 132, 62, 255)
    dark = (150, 96, 42, 255)
    label = (240, 232, 210, 255)
    if not (6 <= x < 58 and 10 <= y < 56):
        return clear
    if x in (6, 57) or y in (10, 55):
        return outline
    # The lid, and the drawer's front with its handle and label.
    if y < 22:
        return dark if y in (20, 21) else wood
    if 14 <= x < 50 and 28 <= y < 50:
        if x in (14, 49) or y in (28, 49):
            return outline
        if 22 <= x < 42 and 32 <= y < 40:
            return label if not (y == 36 and 25 <= x < 39) else outline
        if 27 <= x < 37 and 43 <= y < 46:
            return outline
        return wood
    return dark if (x + y) % 9 == 0 else wood


rows = [[c for x in range(SIZE) for c in pixel(x, y)] for y in range(SIZE)]
with open(os.path.join(HERE, "hoardex-gui.png"), "wb") as out:
    out.write(png(SIZE, SIZE, rows))
