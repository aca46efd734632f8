#!/usr/bin/env bash
# `mirelo process` beside cwebp: wall time and peak memory over 50 generated photos converted to WebP at
# quality level 3, and peak memory per megapixel for one 24-megapixel photo.
#   bench/compare/cli.sh [build-folder]      (default build/; needs build/src/shell/mirelo)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
mirelo=$build/src/shell/mirelo
[ -x "$mirelo" ] || { echo "build mirelo first: ninja -C $build mirelo" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A private user, so the runs neither read nor change the real settings and output history.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share

# Prints "seconds peak-kB" for one command, from /usr/bin/time -v or, without it, from getrusage.
measure() {
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -v "$@" >/dev/null 2>"$work/time.txt" || true
    local wall rss
    wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.txt" |
           awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }')
    rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
    echo "$wall $rss"
  else
    python3 - "$@" <<'PY'
import resource, subprocess, sys, time
start = time.monotonic()
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
print(f"{time.monotonic() - start:.2f} {resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss}")
PY
  fi
}

echo "making 50 photos (1600x1200) and one 24-megapixel photo (6000x4000)..." >&2
python3 "$root/bench/compare/make-photos.py" "$work/png" 50 1600 1200
python3 "$root/bench/compare/make-photos.py" "$work/big-png" 1 6000 4000
# The photos are JPEG files, as cameras write them; the conversion is not measured. It runs as another
# user, because the measured runs would rightly pass over files their own ledger lists as outputs.
prepare() { XDG_DATA_HOME=$work/preparer "$mirelo" process --format jpeg --quality 5 "$@" >/dev/null; }
prepare --output-dir "$work/photos" -- "$work/png"
prepare --output-dir "$work/big" -- "$work/big-png"
photos=$work/photos/png
big=$(ls "$work"/big/big-png/*.jpg)

read -r m_wall m_rss < <(measure "$mirelo" process --format webp --quality 3 --output-dir "$work/out-mirelo" -- "$photos")
m_bytes=$(cat "$work"/out-mirelo/png/*.webp | wc -c)
printf 'mirelo process, 50 photos -> WebP q3: %6.2f s  peak %7d kB  output %9d bytes\n' "$m_wall" "$m_rss" "$m_bytes"

if command -v cwebp >/dev/null; then
  mkdir -p "$work/out-cwebp"
  # Level 3 as the encoder sets it (quality 75, method 5, 4 passes, autofilter, sharp YUV, exact); one file after another, as mirelo runs.
  cat >"$work/cwebp-all.sh" <<SH
for f in "$photos"/*.jpg; do cwebp -quiet -sharp_yuv -q 75 -m 5 -pass 4 -af -exact -alpha_filter best -alpha_q 100 "\$f" -o "$work/out-cwebp/\$(basename "\${f%.jpg}").webp" || exit 1; done
SH
  read -r c_wall c_rss < <(measure bash "$work/cwebp-all.sh")
  c_bytes=$(cat "$work"/out-cwebp/*.webp | wc -c)
  printf 'cwebp at level 3 settings, same photos: %6.2f s  peak %7d kB  output %9d bytes\n' "$c_wall" "$c_rss" "$c_bytes"
  awk -v m="$m_wall" -v c="$c_wall" 'BEGIN { if (c > 0) printf "wall-time ratio mirelo/cwebp: %.2f\n", m / c }'
else
  echo "cwebp not installed (scripts/install-bench-deps): peer skipped"
fi

read -r b_wall b_rss < <(measure "$mirelo" process --format webp --quality 3 --output-dir "$work/out-big" -- "$big")
awk -v r="$b_rss" -v t="$b_wall" 'BEGIN { printf "24-megapixel photo -> WebP: %.2f s, peak %d kB = %.1f MB per megapixel\n", t, r, r / 1024 / 24 }'
if command -v cwebp >/dev/null; then
  read -r cb_wall cb_rss < <(measure cwebp -quiet -sharp_yuv -q 75 -m 5 -pass 4 -af -exact -alpha_filter best -alpha_q 100 "$big" -o "$work/big-cwebp.webp")
  awk -v r="$cb_rss" -v t="$cb_wall" 'BEGIN { printf "cwebp, same photo:          %.2f s, peak %d kB = %.1f MB per megapixel\n", t, r, r / 1024 / 24 }'
fi
