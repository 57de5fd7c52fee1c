#!/usr/bin/python3
"""Writes a BMP file with a known picture, and the picture as raw RGB bytes
(top row first) next to it, for the bitmap reader's tests.

make_bmp.py OUT.bmp OUT.rgb [--bpp N] [--width W] [--height H]
            [--header 12|40|108|124] [--top-down] [--colors-used N]
            [--compression C] [--cut N]

--colors-used writes that number into the header (the table written still
has the colours the picture needs); --cut drops N bytes from the file's end.
"""
import argparse
import struct


def palette(n):
    return [((i * 53) % 256, (i * 97 + 31) % 256, (i * 151 + 7) % 256) for i in range(n)]


def main():
    p = argparse.ArgumentParser()
    p.add_argument("bmp")
    p.add_argument("rgb")
    p.add_argument("--bpp", type=int, default=24)
    p.add_argument("--width", type=int, default=13)
    p.add_argument("--height", type=int, default=7)
    p.add_argument("--header", type=int, default=40)
    p.add_argument("--top-down", action="store_true")
    p.add_argument("--colors-used", type=int, default=None)
    p.add_argument("--compression", type=int, default=0)
    p.add_argument("--cut", type=int, default=0)
    a = p.parse_args()

    w, h, bpp = a.width, a.height, a.bpp
    ncolors = 1 << bpp if bpp <= 8 else 0
    table = palette(ncolors)

    def index(x, y):
        return (x * 3 + y * 7) % ncolors

    def color(x, y):
        if ncolors:
            return table[index(x, y)]
        return ((x * 13) % 256, (y * 29) % 256, ((x + y) * 7) % 256)

    stride = (w * bpp + 31) // 32 * 4
    rows = []
    for y in range(h):
        row = bytearray(stride)
        for x in range(w):
            if bpp <= 8:
                per = 8 // bpp
                shift = 8 - bpp * (x % per + 1)
                row[x // per] |= index(x, y) << shift
            else:
                r, g, b = color(x, y)
                row[x * 3:x * 3 + 3] = bytes((b, g, r))
        rows.append(bytes(row))
    # Stored bottom-up unless the height is negative.
    stored = rows if a.top_down else list(reversed(rows))
    pixels = b"".join(stored)

    entry = 3 if a.header == 12 else 4
    colors_field = a.colors_used if a.colors_used is not None else 0
    ctable = b"".join(bytes((b, g, r)) + (b"\0" if entry == 4 else b"") for (r, g, b) in table)
    if a.header == 12:
        header = struct.pack("<IHHHH", 12, w, h, 1, bpp)
    else:
        header = struct.pack("<IiiHHIIiiII", a.header, w, -h if a.top_down else h, 1, bpp, a.compression,
                             len(pixels), 2835, 2835, colors_field, 0)
        header += b"\0" * (a.header - 40)
    off = 14 + len(header) + len(ctable)
    body = header + ctable + pixels
    data = b"BM" + struct.pack("<IHHI", 14 + len(body), 0, 0, off) + body
    if a.cut:
        data = data[:-a.cut]
    with open(a.bmp, "wb") as f:
        f.write(data)
    with open(a.rgb, "wb") as f:
        f.write(bytes(c for y in range(h) for x in range(w) for c in color(x, y)))


main()
