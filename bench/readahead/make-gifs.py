#!/usr/bin/env python3
"""Writes N animated GIFs of W x H pixels and F frames each, every frame a whole new picture.

    make-gifs.py <folder> <count> <width> <height> <frames>

Each frame is stored with 8-bit literal LZW codes and a clear code before the table would grow past
9 bits, so the files are large and quick to write, and every frame decodes to a full picture."""
import struct
import sys
from pathlib import Path


def frame_data(width, height, shade):
    """LZW data (code size 8, 9-bit codes) of a frame: diagonal bands in one of 256 palette entries."""
    clear, end = 256, 257
    codes = [clear]
    run = 0
    for y in range(height):
        row = [((x + y) // 16 + shade) & 0xFF for x in range(width)]
        for value in row:
            codes.append(value)
            run += 1
            if run == 254:  # the table would need a 10th bit at the next code: start over
                codes.append(clear)
                run = 0
    codes.append(end)
    # Pack 9-bit codes, least significant bit first.
    out = bytearray()
    acc = bits = 0
    for code in codes:
        acc |= code << bits
        bits += 9
        while bits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            bits -= 8
    if bits:
        out.append(acc & 0xFF)
    blocks = bytearray([8])
    for i in range(0, len(out), 255):
        piece = out[i:i + 255]
        blocks.append(len(piece))
        blocks += piece
    blocks.append(0)
    return bytes(blocks)


def gif(path, width, height, frames, variants):
    palette = bytes(v for i in range(256) for v in (i, (i * 3) & 0xFF, 255 - i))
    head = b"GIF89a" + struct.pack("<HHBBB", width, height, 0xF7, 0, 0) + palette
    loop = b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
    body = bytearray()
    for index in range(frames):
        body += b"\x21\xF9\x04\x04" + struct.pack("<H", 4) + b"\x00\x00"
        body += b"\x2C" + struct.pack("<HHHHB", 0, 0, width, height, 0)
        body += variants[index % len(variants)]
    Path(path).write_bytes(head + loop + bytes(body) + b"\x3B")


def main():
    folder, count, width, height, frames = sys.argv[1], *map(int, sys.argv[2:6])
    Path(folder).mkdir(parents=True, exist_ok=True)
    variants = [frame_data(width, height, shade) for shade in (0, 64, 128, 192)]
    for n in range(count):
        gif(Path(folder) / f"anim-{n + 1}.gif", width, height, frames, variants[n % 4:] + variants[:n % 4])


if __name__ == "__main__":
    main()
