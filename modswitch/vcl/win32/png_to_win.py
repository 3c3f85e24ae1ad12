#!/usr/bin/env python3
"""Turns the switcher's PNG pictures into the forms a Windows resource file takes: the title picture into a
24-bit BMP, the palette icon into a 32 x 32, 256-colour ICO whose transparent palette entry becomes the mask.
Standard library only. Usage: png_to_win.py title.png title.bmp icon.png icon.ico"""
import struct
import sys
import zlib


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit(f"{path}: not a PNG")
    pos, idat, palette, transparency = 8, b"", [], b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, color_type, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or interlace != 0 or color_type not in (2, 3):
                raise SystemExit(f"{path}: only 8-bit RGB or palette PNGs without interlacing")
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"tRNS":
            transparency = body
        elif kind == b"IDAT":
            idat += body
    channels = 3 if color_type == 2 else 1
    stride = width * channels
    raw = zlib.decompress(idat)
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, color_type, rows, palette, transparency


def bmp_rows(rows, width, bytes_per_pixel, convert):
    """Bottom-up rows, each padded to four bytes."""
    out = b""
    pad = (-width * bytes_per_pixel) % 4
    for row in reversed(rows):
        out += convert(row) + b"\0" * pad
    return out


def write_bmp(png, out):
    width, height, color_type, rows, _, _ = read_png(png)
    if color_type != 2:
        raise SystemExit(f"{png}: the title picture must be RGB")
    pixels = bmp_rows(rows, width, 3, lambda row: bytes(b for i in range(0, len(row), 3) for b in row[i:i + 3][::-1]))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    with open(out, "wb") as f:
        f.write(header + info + pixels)


def write_ico(png, out):
    width, height, color_type, rows, palette, transparency = read_png(png)
    if color_type != 3 or width > 255 or height > 255:
        raise SystemExit(f"{png}: the icon must be a palette PNG")
    colours = b"".join(bytes((b, g, r, 0)) for r, g, b in palette) + b"\0" * 4 * (256 - len(palette))
    pixels = bmp_rows(rows, width, 1, bytes)
    clear = {i for i, alpha in enumerate(transparency) if alpha == 0}
    mask_rows = []
    for row in rows:
        bits = bytearray((width + 31) // 32 * 4)
        for x, index in enumerate(row):
            if index in clear:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask_rows.append(bytes(bits))
    mask = b"".join(reversed(mask_rows))
    info = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 8, 0, len(pixels) + len(mask), 0, 0, 256, 0)
    image = info + colours + pixels + mask
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", width, height, 0, 0, 1, 8, len(image), 22)
    with open(out, "wb") as f:
        f.write(directory + image)


if __name__ == "__main__":
    if len(sys.argv) != 5:
        raise SystemExit(__doc__)
    write_bmp(sys.argv[1], sys.argv[2])
    write_ico(sys.argv[3], sys.argv[4])
