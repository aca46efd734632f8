#!/usr/bin/env bash
# Regenerates the samples: PNG, GIF, SVG and PDF from python3's standard library, and the JPEG by
# converting the landscape with the built `mirelo` (build it first, or pass its path as $1).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mirelo=${1:-$here/../build/src/shell/mirelo}

python3 "$here/make-samples.py" "$here"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A private HOME keeps the conversion out of the user's own ledger and settings.
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
  "$mirelo" process --format jpeg --quality 4 --output-dir "$work/out" -- "$here/landscape.png" >/dev/null
mv "$work/out/landscape.jpg" "$here/photo.jpg"
rm "$here/landscape.png"
ls -l "$here"
