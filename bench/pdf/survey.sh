#!/bin/sh
# Refusals and sizes of our PDF optimiser over many real PDFs: how many are refused and why, and the total size
# of what it writes against qpdf's lossless rewrite of the same files.
# usage: bench/pdf/survey.sh <pdf_optimise> [level] [pdf ...]   (default: level 3, the PDFs under /usr/share/doc)
set -eu
tool=${1:?usage: survey.sh <pdf_optimise> [level] [pdf ...]}
level=${2:-3}
[ $# -ge 2 ] && shift 2 || shift 1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ $# -eq 0 ]; then
  find /usr/share/doc -name '*.pdf' -type f | sort > "$work/list"
else
  printf '%s\n' "$@" > "$work/list"
fi
total=0 done=0 larger=0 ours=0 theirs=0
: > "$work/refusals"
while IFS= read -r pdf; do
  total=$((total + 1))
  if "$tool" "$level" "$pdf" "$work/out.pdf" 2> "$work/err"; then
    done=$((done + 1))
    size=$(stat -c %s "$work/out.pdf")
    [ "$size" -gt "$(stat -c %s "$pdf")" ] && larger=$((larger + 1))
    if command -v qpdf > /dev/null 2>&1 &&
       qpdf --object-streams=generate --recompress-flate --compression-level=9 "$pdf" "$work/qpdf.pdf" 2> /dev/null ||
       [ -s "$work/qpdf.pdf" ]; then
      ours=$((ours + size))
      theirs=$((theirs + $(stat -c %s "$work/qpdf.pdf")))
    fi
    rm -f "$work/qpdf.pdf"
  else
    printf '%s %s\n' "$(head -n 1 "$work/err")" "$pdf" >> "$work/refusals"
  fi
done < "$work/list"
echo "level $level: $total PDFs, $done completed, $larger larger than their source"
cut -d' ' -f1 "$work/refusals" | sort | uniq -c | sort -rn | sed 's/^/  refused /'
[ "$theirs" -gt 0 ] && echo "ours / qpdf over the completed: $(echo "scale=3; $ours / $theirs" | bc -l) ($ours / $theirs bytes)"
if [ -n "${SURVEY_REFUSALS:-}" ]; then cp "$work/refusals" "$SURVEY_REFUSALS"; fi
