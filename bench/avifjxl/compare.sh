#!/usr/bin/env bash
# Sizes and times of Mirelo's AVIF and JPEG XL natives beside avifenc and cjxl at matching settings.
# Usage: bench/avifjxl/compare.sh <build dir configured with -DMIRELO_BUILD_BENCH=ON> [image.png ...]
# Each PNG is decoded to raw RGBA (python3 + zlib, 8-bit RGB/RGBA only); with none, a picture is generated.
set -euo pipefail
build=${1:?build directory}; shift || true
bench=$build/bench/avifjxl/bench_avifjxl
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
ninja -C "$build" bench_avifjxl >/dev/null

to_rgba() {  # png -> raw rgba, prints WxH
python3 - "$1" "$2" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n'
pos, idat, w = 8, b'', 0
while pos < len(data):
    n, kind = struct.unpack('>I4s', data[pos:pos+8]); body = data[pos+8:pos+8+n]; pos += 12 + n
    if kind == b'IHDR': w, h, depth, colour, _, _, interlace = struct.unpack('>IIBBBBB', body)
    elif kind == b'IDAT': idat += body
assert depth == 8 and colour in (2, 6) and interlace == 0, 'only 8-bit RGB/RGBA, not interlaced'
bpp = 3 if colour == 2 else 4; raw = zlib.decompress(idat); stride = w * bpp
out, prev = bytearray(), bytearray(stride)
for y in range(h):
    f = raw[y*(stride+1)]; line = bytearray(raw[y*(stride+1)+1:(y+1)*(stride+1)])
    for i in range(stride):
        a = line[i-bpp] if i >= bpp else 0; b = prev[i]; c = prev[i-bpp] if i >= bpp else 0
        if f == 1: line[i] = (line[i] + a) & 255
        elif f == 2: line[i] = (line[i] + b) & 255
        elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c; pa, pb, pc = abs(p-a), abs(p-b), abs(p-c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    prev = line
    for x in range(w): out += line[x*bpp:x*bpp+3] + (line[x*bpp+3:x*bpp+4] if bpp == 4 else b'\xff')
open(sys.argv[2], 'wb').write(out); print(f'{w}x{h}')
PY
}

peer() {  # label, command... : prints bytes and wall time
    local out=$1; shift
    local start end
    start=$(date +%s.%N); "$@" >/dev/null 2>&1 || { echo "  $(basename "$1") failed"; return; }; end=$(date +%s.%N)
    printf '  %-44s %9d bytes %8.1f ms\n' "$*" "$(stat -c %s "$out")" "$(echo "($end - $start) * 1000" | bc)"
}

images=("$@")
if [ ${#images[@]} -eq 0 ]; then
    images=("$work/generated.png")
    python3 - "$work/generated.png" <<'PY'
import struct, sys, zlib
w, h = 512, 384
rows = b''.join(b'\x00' + bytes(v for x in range(w) for v in ((x * 255 // w), (y * 255 // h), (200 if (x // 64 + y // 64) % 2 else 40))) for y in range(h))
chunk = lambda k, d: struct.pack('>I', len(d)) + k + d + struct.pack('>I', zlib.crc32(k + d))
open(sys.argv[1], 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)) + chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))
PY
fi

quant=(47 38 28 18 6); speed=(8 7 6 5 4); yuv=(420 420 420 444 444)
effort=(5 6 7 7 8); distance=(3.0 2.0 1.0 0.5 0.0)
for image in "${images[@]}"; do
    size=$(to_rgba "$image" "$work/input.rgba")
    echo "== $image ($size)"
    MIRELO_BENCH_RGBA=$work/input.rgba MIRELO_BENCH_SIZE=$size "$bench" --benchmark_filter='/input/' \
        --benchmark_min_time=0.2 2>/dev/null | grep -E '^(avif|jxl)/' || true
    for level in 1 2 3 4 5; do
        i=$((level - 1))
        if command -v avifenc >/dev/null; then
            peer "$work/peer.avif" avifenc -j 4 -s "${speed[$i]}" --min "${quant[$i]}" --max "${quant[$i]}" \
                --minalpha 0 --maxalpha 0 -y "${yuv[$i]}" -r limited --cicp 1/13/1 "$image" "$work/peer.avif"
        else echo "  avifenc not installed: skipped"; fi
        if command -v cjxl >/dev/null; then
            peer "$work/peer.jxl" cjxl -e "${effort[$i]}" -d "${distance[$i]}" "$image" "$work/peer.jxl"
        else echo "  cjxl not installed: skipped"; fi
    done
done
