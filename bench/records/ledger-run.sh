#!/usr/bin/env bash
# `mirelo process` on 40 small JPEGs with an empty output ledger and with one of 50,000 recorded outputs:
# wall time of each run (best of three) and their ratio.
# The ratio should be at most 1.5.
#   bench/records/ledger-run.sh [build-folder or mirelo executable] [entries]      (default build/ and 50000)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
entries=${2:-50000}
mirelo=$build/src/shell/mirelo
[ -f "$build" ] && mirelo=$build
[ -x "$mirelo" ] || { echo "build mirelo first: ninja -C $build mirelo" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config

python3 "$root/bench/compare/make-photos.py" "$work/png" 40 320 240
# The sources are made by another user, so that the measured runs do not pass over them as own outputs.
XDG_DATA_HOME=$work/preparer "$mirelo" process --format jpeg --output-dir "$work/jpeg" -- "$work/png" >/dev/null

# A ledger as months of use leave it: paths of earlier outputs with their stamps, and one watch rule.
make_ledger() {
  python3 - "$1" "$2" <<'PY'
import json, sys
path, count = sys.argv[1], int(sys.argv[2])
outputs = {f"/home/someone/Pictures/2026/album-{i // 500:03d}/IMG_{i:06d}_compressed.jpg":
           {"size": 100000 + i, "modified": 788000000.125 + i, "identity": 3000000 + i} for i in range(count)}
text = json.dumps({"states": [], "outputs": outputs}, separators=(",", ":")).replace("/", "\\/")
open(path, "w").write(text)
PY
}

best_of_three() {
  local best=
  for _ in 1 2 3; do
    rm -rf "$work/out" "$work/data"
    mkdir -p "$work/data/mirelo"
    [ "$1" -gt 0 ] && make_ledger "$work/data/mirelo/watch-ledger-v1.json" "$1"
    local start end
    start=$(date +%s.%N)
    XDG_DATA_HOME=$work/data "$mirelo" process --format webp --output-dir "$work/out" -- "$work/jpeg" >/dev/null
    end=$(date +%s.%N)
    best=$(python3 -c "import sys; a = $end - $start; b = '$best'; print(f'{min(a, float(b)) if b else a:.3f}')")
  done
  echo "$best"
}

empty=$(best_of_three 0)
full=$(best_of_three "$entries")
echo "ledger entries  seconds (40 JPEGs, best of 3)"
echo "0               $empty"
echo "$entries           $full"
python3 -c "print(f'ratio           {$full / $empty:.2f}')"
