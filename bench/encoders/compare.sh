#!/usr/bin/env bash
# Side-by-side bytes and time of Mirelo's native JPEG/WebP encoders and cjpeg/cwebp at matching settings.
# Usage: bench/encoders/compare.sh BUILD_DIR [IN.ppm]   (BUILD_DIR configured with -DMIRELO_BUILD_BENCH=ON)
set -euo pipefail

build=${1:?usage: compare.sh BUILD_DIR [IN.ppm]}
helper=$(find "$build" -name encoder_compare -type f -perm -u+x | head -n 1)
if [ -z "$helper" ]; then
  echo "encoder_compare not found under $build; build it with: ninja -C $build encoder_compare" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
input=${2:-$work/sample.ppm}
[ -n "${2:-}" ] || "$helper" sample "$input"

now_ms() { date +%s%N | awk '{ printf "%.1f", $1 / 1000000 }'; }
# Runs a command, prints "<bytes> <milliseconds>" for the file it writes.
time_peer() {
  local out=$1; shift
  local start end
  start=$(now_ms)
  "$@" >/dev/null 2>&1
  end=$(now_ms)
  echo "$(stat -c %s "$out") $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }')"
}

jpeg_quality=(0 55 70 80 86 94)
webp_quality=(0 35 55 75 85 95)
webp_method=(0 4 5 5 6 6)
webp_pass=(0 2 3 4 6 8)

printf '%-6s %-5s %12s %10s   %-7s %12s %10s\n' format level mirelo-bytes mirelo-ms peer peer-bytes peer-ms

for level in 1 2 3 4 5; do
  read -r ours_bytes ours_ms < <("$helper" jpeg "$level" "$input" "$work/ours.jpg")
  if command -v cjpeg >/dev/null; then
    q=${jpeg_quality[$level]}
    sampling=()
    [ "$q" -ge 85 ] && sampling=(-sample 1x1)
    read -r peer_bytes peer_ms < <(time_peer "$work/peer.jpg" \
      cjpeg -quality "$q" -progressive -optimize "${sampling[@]}" -outfile "$work/peer.jpg" "$input")
    printf '%-6s %-5s %12s %10s   %-7s %12s %10s\n' jpeg "$level" "$ours_bytes" "$ours_ms" cjpeg "$peer_bytes" "$peer_ms"
  else
    printf '%-6s %-5s %12s %10s   %s\n' jpeg "$level" "$ours_bytes" "$ours_ms" "(cjpeg not installed; skipped)"
  fi
done

for level in 1 2 3 4 5; do
  read -r ours_bytes ours_ms < <("$helper" webp "$level" "$input" "$work/ours.webp")
  if command -v cwebp >/dev/null; then
    read -r peer_bytes peer_ms < <(time_peer "$work/peer.webp" \
      cwebp -preset picture -q "${webp_quality[$level]}" -m "${webp_method[$level]}" -pass "${webp_pass[$level]}" \
        -af -sharp_yuv -exact -alpha_q 100 -alpha_filter best -mt -o "$work/peer.webp" "$input")
    printf '%-6s %-5s %12s %10s   %-7s %12s %10s\n' webp "$level" "$ours_bytes" "$ours_ms" cwebp "$peer_bytes" "$peer_ms"
  else
    printf '%-6s %-5s %12s %10s   %s\n' webp "$level" "$ours_bytes" "$ours_ms" "(cwebp not installed; skipped)"
  fi
done
