#!/bin/sh
# Output size and time of our PDF optimiser beside qpdf's lossless rewrite and Ghostscript's /ebook preset.
# usage: bench/pdf/compare.sh <build-dir> [pdf ...]   (default: the PDFs under /usr/share/doc)
set -eu
build=${1:?usage: compare.sh <build-dir> [pdf ...]}
shift
tool="$build/bench_pdf/pdf_optimise"
[ -x "$tool" ] || tool=$(find "$build" -name pdf_optimise -type f -perm -u+x | head -n 1)
[ -n "$tool" ] && [ -x "$tool" ] || { echo "pdf_optimise not built (configure with -DMIRELO_BUILD_BENCH=ON)" >&2; exit 1; }
if [ $# -eq 0 ]; then
  set -- $(find /usr/share/doc -name '*.pdf' -size +20k 2>/dev/null | head -n 6)
fi
[ $# -gt 0 ] || { echo "no PDFs found" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
row() {  # name, input, output, start, end
  if [ -s "$3" ]; then
    printf '  %-28s %10d bytes %6.1f%%  %6.2fs\n' "$1" "$(stat -c %s "$3")" \
      "$(echo "100 * $(stat -c %s "$3") / $(stat -c %s "$2")" | bc -l)" "$(echo "$5 - $4" | bc -l)"
  else
    printf '  %-28s failed\n' "$1"
  fi
}

for pdf in "$@"; do
  echo "$(basename "$pdf"): $(stat -c %s "$pdf") bytes"
  for level in 1 3 5; do
    s=$(now); "$tool" "$level" "$pdf" "$work/mirelo$level.pdf" || true; e=$(now)
    row "mirelo level $level" "$pdf" "$work/mirelo$level.pdf" "$s" "$e"
  done
  if command -v qpdf >/dev/null 2>&1; then
    s=$(now)
    qpdf --object-streams=generate --recompress-flate --compression-level=9 "$pdf" "$work/qpdf.pdf" || true
    e=$(now); row "qpdf (lossless)" "$pdf" "$work/qpdf.pdf" "$s" "$e"
  else
    echo "  qpdf not installed: skipped"
  fi
  if command -v gs >/dev/null 2>&1; then
    s=$(now)
    gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dPDFSETTINGS=/ebook -sOutputFile="$work/gs.pdf" "$pdf" || true
    e=$(now); row "ghostscript /ebook" "$pdf" "$work/gs.pdf" "$s" "$e"
  else
    echo "  ghostscript not installed: skipped"
  fi
done
