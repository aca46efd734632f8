#!/usr/bin/env bash
# One corpus, one table: Mirelo's bytes, time and distances per format and level beside the peer tools'
# at matching settings, and Mirelo's bits per pixel against the peer's at equal butteraugli distance.
# Usage: bench/compare/run.sh BUILD_DIR [--quick]   (BUILD_DIR configured with -DMIRELO_BUILD_BENCH=ON;
# the tools come from scripts/install-bench-deps). Env: MIRELO_BENCH_MAXSIDE (default 768, quick 384).
set -euo pipefail

build=${1:?usage: run.sh BUILD_DIR [--quick]}
quick=${2:-}
helper=$(find "$build" -name mirelo_encode -type f -perm -u+x 2>/dev/null | head -n 1)
if [ -z "$helper" ]; then
  echo "mirelo_encode not found under $build; build it with: ninja -C $build mirelo_encode" >&2
  exit 1
fi
maxside=${MIRELO_BENCH_MAXSIDE:-$([ "$quick" = --quick ] && echo 384 || echo 768)}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rows=$work/rows.tsv     # format level image pixels tool bytes ms butteraugli ssimulacra
sweep=$work/sweep.tsv   # format image pixels bytes butteraugli   (peer at many settings)
: >"$rows"
: >"$sweep"

have() { command -v "$1" >/dev/null 2>&1; }
for tool in cjpeg cwebp avifenc cjxl heif-enc optipng butteraugli_main ssimulacra_main; do
  have "$tool" || echo "missing: $tool (its columns are skipped; scripts/install-bench-deps installs it)" >&2
done

now_ns() { date +%s%N; }
ms_since() { awk -v a="$1" -v b="$(now_ns)" 'BEGIN { printf "%.1f", (b - a) / 1e6 }'; }

# --- corpus: Debian's pictures when present, plus images made here -------------------------------
corpus=()
add_source() {  # add_source NAME FILE
  local name=$1 file=$2
  if "$helper" prepare "$file" "$maxside" "$work/$name.png" "$work/$name.ppm" 2>/dev/null |
    awk '{ print $1 * $2 }' >"$work/$name.px" && [ -s "$work/$name.px" ]; then
    corpus+=("$name")
  else
    echo "skipped corpus file $file (not decodable here)" >&2
  fi
}
limit=$([ "$quick" = --quick ] && echo 1 || echo 3)
n=0
for f in /usr/share/backgrounds/gnome/*.webp /usr/share/backgrounds/gnome/*.jpg /usr/share/desktop-base/*/wallpaper/contents/images/*.png; do
  [ -f "$f" ] || continue
  [ $n -lt "$limit" ] || break
  add_source "photo$n" "$f"; n=$((n + 1))
done
[ $n -gt 0 ] || echo "no Debian photographs found (gnome-backgrounds, desktop-base); using made images only" >&2
for f in /usr/share/icons/Adwaita/512x512/places/folder-pictures.png /usr/share/icons/hicolor/256x256/apps/*.png; do
  [ -f "$f" ] && { add_source icon "$f"; break; }
done
"$helper" synth gradient "$work/gradient-src.png" && add_source gradient "$work/gradient-src.png"
[ "$quick" = --quick ] || { "$helper" synth graphic "$work/graphic-src.png" && add_source graphic "$work/graphic-src.png"; }

pixels_of() { cat "$work/$1.px"; }

# Distances of an encoded file against the corpus image: "butteraugli ssimulacra" (NA when unavailable).
distances() {
  local image=$1 encoded=$2 ba=NA ss=NA
  if "$helper" topng "$encoded" "$work/decoded.png" 2>/dev/null; then
    "$helper" topng "$work/$image.png" "$work/reference.png"
    if have butteraugli_main; then
      ba=$(butteraugli_main "$work/reference.png" "$work/decoded.png" --pnorm 3 2>/dev/null | awk '/3-norm/ { print $2 }')
    fi
    if have ssimulacra_main; then ss=$(ssimulacra_main "$work/reference.png" "$work/decoded.png" 2>/dev/null | tail -n 1); fi
  fi
  echo "${ba:-NA} ${ss:-NA}"
}

record() {  # record FORMAT LEVEL IMAGE PIXELS TOOL FILE MS
  local d
  d=$(distances "$3" "$6")
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$4" "$5" "$(stat -c %s "$6")" "$7" ${d} >>"$rows"
}

# The peer's command at Mirelo's setting for a level, and its sweep for the equal-distance column.
jpeg_q=(0 55 70 80 86 94);  webp_q=(0 35 55 75 85 95);  heic_q=(0 30 45 60 78 92)
avif_q=(0 47 38 28 18 6);   avif_s=(0 8 7 6 5 4);       avif_y=(0 420 420 420 444 444)
jxl_d=(0 3.0 2.0 1.0 0.5 0.0); jxl_e=(0 5 6 7 7 8)
peer_tool() {
  case $1 in jpeg) echo cjpeg ;; webp) echo cwebp ;; avif) echo avifenc ;; jxl) echo cjxl ;; heic) echo heif-enc ;; png) echo optipng ;; esac
}
peer_level() {  # peer_level FORMAT LEVEL IMAGE OUT
  local f=$1 l=$2 in=$work/$3
  case $f in
    jpeg) cjpeg -quality "${jpeg_q[$l]}" -optimize -progressive -outfile "$4" "$in.ppm" ;;
    webp) cwebp -quiet -sharp_yuv -q "${webp_q[$l]}" "$in.png" -o "$4" ;;
    avif) avifenc -j 4 --min "${avif_q[$l]}" --max "${avif_q[$l]}" -s "${avif_s[$l]}" -y "${avif_y[$l]}" "$in.png" "$4" ;;
    jxl) cjxl -d "${jxl_d[$l]}" -e "${jxl_e[$l]}" "$in.png" "$4" ;;
    heic) heif-enc -q "${heic_q[$l]}" "$in.png" -o "$4" ;;
    png) cp "$in.png" "$4" && optipng -quiet -o2 "$4" ;;
  esac
}
peer_sweep_settings() {
  case $1 in
    jpeg|webp) echo 20 30 40 50 60 70 80 85 90 95 ;;
    avif) echo 56 48 40 32 24 16 8 ;;
    jxl) echo 6 4 3 2 1.5 1 0.7 0.5 0.3 ;;
    heic) echo 15 30 45 60 75 90 ;;
  esac
}
peer_sweep() {  # peer_sweep FORMAT SETTING IMAGE OUT
  local in=$work/$3
  case $1 in
    jpeg) cjpeg -quality "$2" -optimize -progressive -outfile "$4" "$in.ppm" ;;
    webp) cwebp -quiet -sharp_yuv -q "$2" "$in.png" -o "$4" ;;
    avif) avifenc -j 4 --min "$2" --max "$2" -s 6 "$in.png" "$4" ;;
    jxl) cjxl -d "$2" -e 7 "$in.png" "$4" ;;
    heic) heif-enc -q "$2" "$in.png" -o "$4" ;;
  esac
}

formats=(jpeg webp avif jxl heic png)
[ "$quick" = --quick ] && formats=(jpeg webp avif)
for image in "${corpus[@]}"; do
  px=$(pixels_of "$image")
  for f in "${formats[@]}"; do
    ext=$f; [ "$f" = jpeg ] && ext=jpg
    for l in 1 2 3 4 5; do
      start=$(now_ns)
      if "$helper" encode "$f" "$l" "$work/$image.png" "$work/m.$ext" >/dev/null 2>"$work/err"; then
        record "$f" "$l" "$image" "$px" mirelo "$work/m.$ext" "$(ms_since "$start")"
      else
        echo "mirelo $f level $l on $image: $(head -c 200 "$work/err")" >&2
      fi
      tool=$(peer_tool "$f")
      if have "$tool"; then
        start=$(now_ns)
        if peer_level "$f" "$l" "$image" "$work/p.$ext" >/dev/null 2>&1; then
          record "$f" "$l" "$image" "$px" "$tool" "$work/p.$ext" "$(ms_since "$start")"
        fi
      fi
    done
    tool=$(peer_tool "$f")
    if [ "$f" != png ] && have "$tool" && have butteraugli_main; then
      for s in $(peer_sweep_settings "$f"); do
        peer_sweep "$f" "$s" "$image" "$work/s.$ext" >/dev/null 2>&1 || continue
        printf '%s\t%s\t%s\t%s\t%s\n' "$f" "$image" "$px" "$(stat -c %s "$work/s.$ext")" \
          "$(distances "$image" "$work/s.$ext" | awk '{ print $1 }')" >>"$sweep"
      done
    fi
  done
done

echo "corpus: ${corpus[*]} (longer side at most $maxside px)"
echo "bpp = bits per pixel over the corpus; BA = butteraugli 3-norm, SSIMU = ssimulacra (lower is better, means);"
echo "peer@eqBA = the peer's bpp interpolated at Mirelo's butteraugli distance (images inside the peer's sweep only)"
awk -F'\t' '
  FILENAME == ARGV[1] { key = $1 SUBSEP $2; n[key]++; i = n[key]; sb[key, i] = $4 * 8 / $3; sd[key, i] = $5; next }
  {
    k = $1 SUBSEP $2; tool = ($5 == "mirelo") ? "m" : "p"; if (tool == "p") peer[$1] = $5
    bytes[k, tool] += $6; px[k, tool] += $4; ms[k, tool] += $7; cnt[k, tool]++
    if ($8 != "NA") { ba[k, tool] += $8; bac[k, tool]++ }
    if ($9 != "NA") { ss[k, tool] += $9; ssc[k, tool]++ }
    levels[k] = 1
    if (tool == "m" && $8 != "NA") {
      # Peer bpp at this distance: linear between the two sweep points around it (by distance).
      s = $1 SUBSEP $3; best_lo = -1; best_hi = -1
      for (i = 1; i <= n[s]; i++) {
        if (sd[s, i] == "NA" || sd[s, i] == "") continue
        if (sd[s, i] <= $8 && (best_lo < 0 || sd[s, i] > sd[s, best_lo])) best_lo = i
        if (sd[s, i] >= $8 && (best_hi < 0 || sd[s, i] < sd[s, best_hi])) best_hi = i
      }
      if (best_lo > 0 && best_hi > 0) {
        d0 = sd[s, best_lo]; d1 = sd[s, best_hi]
        b = (d1 == d0) ? sb[s, best_lo] : sb[s, best_lo] + (sb[s, best_hi] - sb[s, best_lo]) * ($8 - d0) / (d1 - d0)
        eqm[k] += $6 * 8 / $4; eqp[k] += b; eqc[k]++
      }
    }
  }
  function avg(sum, c) { return c ? sprintf("%.3f", sum / c) : "-" }
  function ratio(a, b) { return (b > 0 && a != "-" && b != "-") ? sprintf("%.2f", a / b) : "-" }
  END {
    printf "%-5s %-3s %-9s | %8s %8s %6s | %8s %8s %6s | %6s %6s | %7s %7s | %9s %6s\n", \
      "fmt", "lvl", "peer", "bpp", "peer", "ratio", "ms", "peer", "ratio", "BA", "peer", "SSIMU", "peer", "peer@eqBA", "ratio"
    nf = split("jpeg webp avif jxl heic png", order, " ")
    for (o = 1; o <= nf; o++) for (l = 1; l <= 5; l++) {
      k = order[o] SUBSEP l
      if (!(k in levels)) continue
      mb = cnt[k, "m"] ? sprintf("%.3f", bytes[k, "m"] * 8 / px[k, "m"]) : "-"
      pb = cnt[k, "p"] ? sprintf("%.3f", bytes[k, "p"] * 8 / px[k, "p"]) : "-"
      mt = avg(ms[k, "m"], cnt[k, "m"]); pt = avg(ms[k, "p"], cnt[k, "p"])
      eq = eqc[k] ? sprintf("%.3f", eqp[k] / eqc[k]) : "-"
      eqr = eqc[k] ? sprintf("%.2f", eqm[k] / eqp[k]) : "-"
      printf "%-5s %-3s %-9s | %8s %8s %6s | %8s %8s %6s | %6s %6s | %7s %7s | %9s %6s\n", order[o], l, \
        (peer[order[o]] == "" ? "-" : peer[order[o]]), mb, pb, ratio(mb, pb), mt, pt, ratio(mt, pt), \
        avg(ba[k, "m"], bac[k, "m"]), avg(ba[k, "p"], bac[k, "p"]), avg(ss[k, "m"], ssc[k, "m"]), avg(ss[k, "p"], ssc[k, "p"]), eq, eqr
    }
  }' "$sweep" "$rows"
