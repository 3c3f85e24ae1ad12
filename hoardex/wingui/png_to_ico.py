#!/usr/bin/env python3
"""Wraps the window's PNG icon in an icon file as it is (an icon may hold a PNG), for the resource file.
Standard library only. Usage: png_to_ico.py icon.png icon.ico"""
import struct
import sys

data = open(sys.argv[1], "rb").read()
if data[:8] != b"\x89PNG\r\n\x1a\n":
    raise SystemExit(f"{sys.argv[1]}: not a PNG")
width, height = struct.unpack(">II", data[16:24])
if width > 256 or height > 256:
    raise SystemExit(f"{sys.argv[1]}: larger than 256 x 256")
# One image: the directory, its entry (0 stands for 256), then the PNG.
entry = struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(data), 6 + 16)
open(sys.argv[2], "wb").write(struct.pack("<HHH", 0, 1, 1) + entry + data)
