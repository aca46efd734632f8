#!/usr/bin/env bash
# A folder of N small PNGs (200 x 150) dropped on the main window beside `mirelo process` over a copy of the
# same folder: the window's time from the drop to the last output on disk against the command line's whole
# run, start included; the longest the window's event loop was held; when its first rows were drawn; and
# the resident memory each queued job costs (on a paused queue, after the list was scrolled end to end).
#   bench/window/drop-compare.sh [build-folder] [counts...]     (default build/ and 1000 10000)
# Both run on the same cores (CORES, default 0-3), so the command line's workers (half the cores) and the
# window's automatic concurrency (two) match. The window paints offscreen unless QT_QPA_PLATFORM is set.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
shift || true
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1000 10000)
mirelo=$build/src/shell/mirelo
bench=$build/bench/window/bench_window_drop
cores=${CORES:-0-3}
for program in "$mirelo" "$bench"; do
  [ -x "$program" ] || { echo "build $(basename "$program") first (-DMIRELO_BUILD_BENCH=ON)" >&2; exit 1; }
done
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A fresh private user for each run, so no run reads another's settings, journal or output history.
fresh() {
  rm -rf "$work/home"
  mkdir -p "$work/home/.config" "$work/home/.local/share"
  export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
}

printf '%7s %9s %9s %7s %11s %12s %9s %11s\n' files cli_s window_s ratio first_row_s longest_ms outputs kib_per_job
for n in "${counts[@]}"; do
  rm -rf "$work/images" "$work/cli" "$work/cli-out" "$work/window" "$work/queued"
  "$bench" make "$work/images" "$n"
  cp -r "$work/images" "$work/cli"
  cp -r "$work/images" "$work/window"
  cp -r "$work/images" "$work/queued"

  fresh
  start=$(date +%s.%N)
  taskset -c "$cores" "$mirelo" process --output-dir "$work/cli-out" -- "$work/cli" >/dev/null
  cli=$(echo "$(date +%s.%N) - $start" | bc)

  fresh
  read -r seconds first longest jobs outputs < <(taskset -c "$cores" "$bench" drop "$work/window" 2>/dev/null)
  fresh
  read -r queued perjob missed queueing < <(taskset -c "$cores" "$bench" queue "$work/queued" 2>/dev/null)
  echo "$n files queued on a paused queue: longest hold ${queueing} ms" >&2
  [ "$missed" = 0 ] || echo "scrolling end to end passed $missed page(s) with no row drawn" >&2
  ratio=$(echo "scale=2; $seconds / $cli" | bc)
  printf '%7s %9.2f %9.2f %7s %11.2f %12s %9s %11s\n' "$n" "$cli" "$seconds" "$ratio" "$first" "$longest" \
    "$outputs/$jobs" "$perjob"
done
