#!/usr/bin/env python3
"""Scrambles plain memory-map records into an .rnc image for the tests.

Each stored byte is the plain byte minus the key character of its position
within its 100-byte chunk (position mod 17), modulo 256. Written from the
file format alone; it shares no code with the upgrader.
"""
import argparse


def scramble(plain, key):
    out = bytearray(len(plain))
    for i, b in enumerate(plain):
        out[i] = (b - key[(i % 100) % len(key)]) & 0xFF
    return bytes(out)


def main():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("--key", required=True)
    p.add_argument("--plain", required=True, help="file of plain 4-byte records")
    p.add_argument("--out", required=True)
    a = p.parse_args()
    with open(a.plain, "rb") as f:
        plain = f.read()
    with open(a.out, "wb") as f:
        f.write(scramble(plain, a.key.encode("latin-1")))


if __name__ == "__main__":
    main()
