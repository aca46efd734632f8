#!/usr/bin/env bash
# The processing run's read-ahead under memory and cancellation:
#  - peak memory (maximum resident set, /usr/bin/time -v) of four animated GIFs (800 x 600, 300 frames) -> PNG;
#  - seconds from SIGINT to exit for four (or more) 24-megapixel JPEGs -> AVIF at quality 5 (some 15 s a file),
#    SIGINT after 15 s, and with a second SIGINT one second later.
#   bench/readahead/readahead-run.sh [mirelo-executable] [gif|avif|both] [frames] [jpegs]
#   (default build/src/shell/mirelo, both, 300, 4)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
mirelo=${1:-$root/build/src/shell/mirelo}
part=${2:-both}
frames=${3:-300}
jpegs=${4:-4}
[ -x "$mirelo" ] || { echo "build mirelo first: ninja -C build mirelo" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/data

if [ "$part" != avif ]; then
  python3 "$root/bench/readahead/make-gifs.py" "$work/gif" 4 800 600 "$frames"
  /usr/bin/time -v -o "$work/time.txt" "$mirelo" process --format png --output-dir "$work/gif-out" -- "$work/gif" >/dev/null || true
  peak=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$work/time.txt")
  echo "4 GIFs 800x600x$frames -> PNG: peak $((peak / 1024)) MB, wall $wall"
  rm -rf "$work/gif" "$work/gif-out"
fi
[ "$part" = gif ] && exit 0

python3 "$root/bench/compare/make-photos.py" "$work/png" "$jpegs" 6000 4000
XDG_DATA_HOME=$work/preparer "$mirelo" process --format jpeg --output-dir "$work/jpeg" -- "$work/png" >/dev/null

# Seconds from the first SIGINT to the end of the run; a second SIGINT follows after `again` seconds
# when given.
cancel_after() {
  local again=${1:-}
  rm -rf "$work/avif"
  "$mirelo" process --format avif --quality 5 --output-dir "$work/avif" -- "$work/jpeg" >/dev/null &
  local run=$!
  sleep 15
  local start
  start=$(date +%s.%N)
  kill -INT "$run"
  if [ -n "$again" ]; then sleep "$again"; kill -INT "$run" 2>/dev/null || true; fi
  wait "$run" || true
  python3 -c "print(f'{$(date +%s.%N) - $start:.1f}')"
}
echo "$jpegs JPEGs 24 MP -> AVIF quality 5, SIGINT after 15 s: exit after $(cancel_after) s"
echo "the same with a second SIGINT 1 s later: exit after $(cancel_after 1) s"
