#!/usr/bin/env bash
# Decode + resize of a 24-megapixel JPEG to 1600 px wide: our imaging layer beside `vips thumbnail`.
# Usage: bench/imaging/compare-resize.sh [build-folder]   (the build must have -DMIRELO_BUILD_BENCH=ON)
set -euo pipefail

build="${1:-build}"
bench="$build/bench/imaging/bench_imaging"
if [[ ! -x "$bench" ]]; then
  echo "missing $bench: configure with -DMIRELO_BUILD_BENCH=ON and build bench_imaging" >&2
  exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
photo="$work/photo.jpg"
"$bench" --write-photo="$photo"

ours_ms="$("$bench" --benchmark_filter='^DecodeAndResize' --benchmark_format=csv 2>/dev/null |
  awk -F, '/DecodeAndResize/ { gsub(/"/, "", $4); print $4 }')"
echo "mirelo decode+resize: ${ours_ms} ms per image ($(awk -v t="$ours_ms" 'BEGIN { printf "%.1f", 24 / (t / 1000) }') MP/s)"

if ! command -v vips >/dev/null 2>&1; then
  echo "vips not found (install libvips-tools to compare); skipping the peer run"
  exit 0
fi

runs=5
start=$(date +%s%N)
for _ in $(seq $runs); do
  # --size 1600x: width 1600, height free; shrink-on-load is vips' own choice, left on as it ships.
  vips thumbnail "$photo" "$work/out.v" 1600
done
end=$(date +%s%N)
vips_ms=$(( (end - start) / 1000000 / runs ))
echo "vips thumbnail:       ${vips_ms} ms per image (includes process start)"
awk -v a="$ours_ms" -v b="$vips_ms" 'BEGIN { printf "ratio mirelo/vips:   %.2f\n", a / b }'
