#!/bin/sh
# Side-by-side sizes and times of the native optimiser and peer tools on the PNG and GIF files given.
# usage: bench/png-core/compare.sh <build folder> <file>...
set -eu
build=$1
shift
tool="$build/bench/png-core/png_core_optimise"
[ -x "$tool" ] || { echo "build $tool first (-DMIRELO_BUILD_BENCH=ON)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

have() { command -v "$1" >/dev/null 2>&1; }
size() { wc -c < "$1" | tr -d ' '; }
# run <label> <output file> <command...>: prints label, size and seconds.
run() {
    label=$1 out=$2
    shift 2
    start=$(date +%s.%N)
    if "$@" >/dev/null 2>&1 && [ -s "$out" ]; then
        end=$(date +%s.%N)
        printf '  %-22s %10s bytes %8.2f s\n' "$label" "$(size "$out")" "$(echo "$end - $start" | bc)"
    else
        printf '  %-22s failed\n' "$label"
    fi
}

for file in "$@"; do
    echo "$file: $(size "$file") bytes"
    case "$file" in
    *.gif|*.GIF)
        for level in 1 3 5; do run "mirelo level $level" "$work/m$level.gif" "$tool" "$file" "$work/m$level.gif" "$level"; done
        if have gifsicle; then run "gifsicle -O3" "$work/g.gif" gifsicle -O3 "$file" -o "$work/g.gif"
        else echo "  gifsicle not installed, skipped"; fi
        ;;
    *)
        for level in 1 3 5; do run "mirelo level $level" "$work/m$level.png" "$tool" "$file" "$work/m$level.png" "$level"; done
        if have pngquant; then run "pngquant" "$work/q.png" pngquant --force --output "$work/q.png" "$file"
        else echo "  pngquant not installed, skipped"; fi
        if have optipng; then cp "$file" "$work/o.png"; run "optipng -o2" "$work/o.png" optipng -quiet -o2 "$work/o.png"
        else echo "  optipng not installed, skipped"; fi
        if have zopflipng; then run "zopflipng" "$work/z.png" zopflipng -y "$file" "$work/z.png"
        else echo "  zopflipng not installed, skipped"; fi
        ;;
    esac
done
