#!/usr/bin/env bash
# SVG optimisation beside svgo (npm) or scour (Debian): bytes and time per icon, on real system icons.
# Usage: bench/svg/compare.sh BUILD_DIR [ICON_DIR] [COUNT]   (BUILD_DIR configured with -DMIRELO_BUILD_BENCH=ON)
set -euo pipefail

build=${1:?usage: compare.sh BUILD_DIR [ICON_DIR] [COUNT]}
icons=${2:-/usr/share/icons}
count=${3:-12}
tool=$(find "$build" -name svg_optimize_tool -type f -perm -u+x | head -n 1)
if [ -z "$tool" ]; then
  echo "svg_optimize_tool not found under $build; build it with: ninja -C $build svg_optimize_tool" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/ours" "$work/peer"

# The largest icons: the ones where optimisation has something to do.
mapfile -t files < <(find "$icons" -name '*.svg' -type f -printf '%s %p\n' 2>/dev/null | sort -rn | head -n "$count" | cut -d' ' -f2-)
if [ "${#files[@]}" -eq 0 ]; then
  echo "no SVG files under $icons" >&2
  exit 1
fi

peer=""
if command -v svgo >/dev/null; then
  peer=svgo
elif command -v scour >/dev/null; then
  peer=scour
else
  echo "(neither svgo nor scour is installed; showing Mirelo alone)"
fi

now_ms() { date +%s%N | awk '{ printf "%.1f", $1 / 1000000 }'; }
run_peer() {
  local in=$1 out=$2
  case $peer in
    svgo) svgo --quiet -i "$in" -o "$out" ;;
    scour) scour -q -i "$in" -o "$out" ;;
  esac
}

printf '%-44s %9s %12s %10s' icon input mirelo-bytes mirelo-ms
[ -n "$peer" ] && printf ' %12s %10s' "$peer-bytes" "$peer-ms"
printf '\n'

total_in=0 total_ours=0 total_peer=0
for file in "${files[@]}"; do
  # Each icon is copied under a unique name so equal base names in different themes do not collide.
  name="$(echo "$file" | md5sum | cut -c1-8)-$(basename "$file")"
  cp "$file" "$work/$name"
  if ! read -r in_bytes ours_bytes ours_ms _ < <("$tool" "$work/ours" "$work/$name"); then
    printf '%-44s %9s %s\n' "${name:0:44}" "$(stat -c %s "$file")" "(refused by Mirelo)"
    continue
  fi
  printf '%-44s %9s %12s %10s' "${name:0:44}" "$in_bytes" "$ours_bytes" "$ours_ms"
  total_in=$((total_in + in_bytes)); total_ours=$((total_ours + ours_bytes))
  if [ -n "$peer" ]; then
    start=$(now_ms)
    if run_peer "$work/$name" "$work/peer/$name" >/dev/null 2>&1; then
      end=$(now_ms)
      peer_bytes=$(stat -c %s "$work/peer/$name")
      total_peer=$((total_peer + peer_bytes))
      printf ' %12s %10s' "$peer_bytes" "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }')"
    else
      printf ' %12s' "(failed)"
    fi
  fi
  printf '\n'
done

printf '%-44s %9s %12s' total "$total_in" "$total_ours"
[ -n "$peer" ] && printf ' %10s %12s' "" "$total_peer"
printf '\n'
