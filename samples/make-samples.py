#!/usr/bin/env python3
"""Writes the small sample images and document Mirelo's demo runs on, from the standard library alone."""
import math
import random
import struct
import sys
import zlib
from pathlib import Path


def png(path, width, height, pixel, alpha):
    """A truecolour PNG (RGBA when alpha) whose pixel(x, y) gives the channel values."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))
    header = struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9))
                     + chunk(b"IEND", b""))


def photo_pixel(x, y):
    # A sky, a hill and grain: smooth areas and texture, as a photograph has.
    rnd = random.Random(x * 7919 + y)
    horizon = 150 + 25 * math.sin(x / 37.0)
    if y < horizon:
        base = (90 + y // 3, 140 + y // 4, 230 - y // 5)
    else:
        base = (60 + (x % 40), 120 + int(30 * math.sin(y / 9.0)), 50)
    grain = rnd.randint(-12, 12)
    return bytes(max(0, min(255, c + grain)) for c in base)


def badge_pixel(x, y):
    # A soft disc on transparency.
    d = math.hypot(x - 63.5, y - 63.5)
    a = 255 if d < 52 else max(0, int(255 * (60 - d) / 8)) if d < 60 else 0
    return bytes((240, 90 + x, 40 + y, a))


def gif(path, width, height, index):
    """A still GIF with a 256-colour palette; LZW codes stay 9 bits wide by clearing the table often."""
    palette = bytearray()
    for i in range(256):
        palette.extend(((i * 37) % 256, (i * 91) % 256, (i * 13) % 256))
    clear, end = 256, 257
    codes = []
    pixels = [index(x, y) for y in range(height) for x in range(width)]
    for start in range(0, len(pixels), 250):
        codes.append(clear)
        codes.extend(pixels[start:start + 250])
    codes.append(end)
    bits, nbits, out = 0, 0, bytearray()
    for code in codes:
        bits |= code << nbits
        nbits += 9
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8
    if nbits:
        out.append(bits & 0xFF)
    blocks = bytearray()
    for start in range(0, len(out), 255):
        piece = out[start:start + 255]
        blocks.append(len(piece))
        blocks.extend(piece)
    data = (b"GIF89a" + struct.pack("<HHBBB", width, height, 0xF7, 0, 0) + bytes(palette)
            + b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, 0) + b"\x08" + bytes(blocks) + b"\x00\x3b")
    path.write_bytes(data)


def pdf(path):
    """One A6 page with a line of text and a filled box; the cross-reference offsets are computed."""
    content = b"BT /F1 18 Tf 24 340 Td (Mirelo sample page) Tj ET 0.2 0.5 0.8 rg 24 60 250 220 re f"
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 298 420] /Contents 4 0 R "
        b"/Resources << /Font << /F1 5 0 R >> >> >>",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ]
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out.extend(b"%d 0 obj\n" % number + body + b"\nendobj\n")
    xref = len(out)
    out.extend(b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1))
    for offset in offsets:
        out.extend(b"%010d 00000 n \n" % offset)
    out.extend(b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref))
    path.write_bytes(bytes(out))


SVG = """<svg xmlns="http://www.w3.org/2000/svg" width="160" height="120" viewBox="0 0 160 120">
  <rect width="160" height="120" rx="12" fill="#1d3557"/>
  <circle cx="56" cy="60" r="34" fill="#e63946"/>
  <path d="M92 92 L124 28 L148 92 Z" fill="#f1faee"/>
</svg>
"""


def main(folder):
    folder.mkdir(parents=True, exist_ok=True)
    png(folder / "landscape.png", 320, 240, photo_pixel, alpha=False)
    png(folder / "badge.png", 128, 128, badge_pixel, alpha=True)
    gif(folder / "stripes.gif", 96, 64, lambda x, y: ((x // 8) * 16 + (y // 8)) % 256)
    (folder / "shapes.svg").write_text(SVG)
    pdf(folder / "page.pdf")


if __name__ == "__main__":
    main(Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent)
