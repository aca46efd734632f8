#!/usr/bin/env python3
"""Writes N photo-like PNGs (sky, hills, grain) of a given size, fast enough for 24-megapixel frames."""
import random
import struct
import sys
import zlib
from pathlib import Path


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def photo(path, width, height, seed):
    rnd = random.Random(seed)
    grain_table = bytes(b & 0x0F for b in range(256))
    tint = rnd.randint(0, 60)
    # One base row per band; rows differ by a shifted gradient and fresh grain, combined as big integers.
    # 32 bands down the frame, so the picture also changes from top to bottom.
    sky = [bytes(v for x in range(width) for v in (90 + tint + x * 60 // width, 110 + band * 3, 230 - tint - band))
           for band in range(32)]
    land = [bytes(v for x in range(width) for v in (60 + (x * 7 + seed) % 50, 90 + tint // 2 + band * 2,
                                                      40 + (x // 9) % 30 + band)) for band in range(32)]
    horizon = height * (5 + seed % 3) // 10
    packer = zlib.compressobj(1)
    parts = []
    for y in range(height):
        band = y * 32 // height
        base = sky[band] if y < horizon else land[band]
        noise = rnd.randbytes(len(base)).translate(grain_table)
        row = (int.from_bytes(base, "big") ^ int.from_bytes(noise, "big")).to_bytes(len(base), "big")
        parts.append(packer.compress(b"\x00" + row))
    parts.append(packer.flush())
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", b"".join(parts)) + chunk(b"IEND", b""))


def main():
    folder, count, width, height = Path(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    folder.mkdir(parents=True, exist_ok=True)
    for i in range(count):
        photo(folder / f"photo-{i:03}.png", width, height, i)


if __name__ == "__main__":
    main()
