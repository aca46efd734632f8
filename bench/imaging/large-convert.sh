#!/usr/bin/env bash
# A 100-megapixel JPEG converted to WebP and to JPEG: time and peak memory (from /usr/bin/time -v), per megapixel.
# Usage: bench/imaging/large-convert.sh [build-folder] [side]   (the build must have -DMIRELO_BUILD_BENCH=ON)
set -euo pipefail

build="${1:-build}"
side="${2:-10000}"
program="$build/bench/imaging/bench_large_convert"
if [[ ! -x "$program" ]]; then
  echo "missing $program: configure with -DMIRELO_BUILD_BENCH=ON and build bench_large_convert" >&2
  exit 1
fi
if [[ ! -x /usr/bin/time ]]; then
  echo "/usr/bin/time not found (install the time package)" >&2
  exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
photo="$work/photo.jpg"
"$program" write "$photo" "$side"
echo "source: ${side} x ${side} JPEG, $(stat -c %s "$photo") bytes"
printf '%-6s %9s %9s %10s %10s %12s\n' target seconds "ms/MP" "peak MiB" "MiB/MP" "output bytes"
for format in webp jpeg; do
  if ! "/usr/bin/time" -v -o "$work/time.txt" "$program" convert "$photo" "$format" >"$work/out.txt"; then
    echo "$format: $(cat "$work/out.txt")"
    continue
  fi
  read -r seconds megapixels bytes <"$work/out.txt"
  peak_kib="$(awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' "$work/time.txt")"
  awk -v f="$format" -v s="$seconds" -v mp="$megapixels" -v k="$peak_kib" -v b="$bytes" 'BEGIN {
    printf "%-6s %9.2f %9.1f %10.0f %10.2f %12d\n", f, s, s * 1000 / mp, k / 1024, k / 1024 / mp, b }'
done
