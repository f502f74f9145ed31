#!/usr/bin/env bash
# A Blend of 40 photo-like frames (default 1920x1080, 256 colours each) to
# one palette of 256 colours, with the frames in each image format: PCX, PNG,
# GIF, BMP and LBM (the PNG, GIF, BMP and LBM frames converted from the PCX
# ones by the batch command itself, so they hold the same pixels and
# palettes). Beside it, on the PNG frames, ImageMagick's same job (+remap:
# one palette for all frames, each remapped to it, no dither)
# and pngquant (each frame quantized on its own; it has no shared palette),
# when installed; and the GIF frames as the frames of one animated GIF
# (gif-anim, made by ImageMagick when installed), blended to one animation. Prints the median wall time and peak memory (resident set)
# of each over RUNS runs (default 3), and each format's time against PCX's.
# Usage: bench/formats.sh [BUILD_DIR] [RUNS] [WIDTHxHEIGHT] [FRAMES]
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
runs="${2:-3}"
size="${3:-1920x1080}"
frames="${4:-40}"
batch="$build/huesmith-batch"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

cat >"$work/magick.sh" <<'MAGICK'
set -euo pipefail
cd "$1"
shift
convert "$@" +dither +remap "PNG8:M%02d.png"
test "$(ls M*.png | wc -l)" = "$#"
MAGICK

cat >"$work/pngquant.sh" <<'PNGQUANT'
set -euo pipefail
cd "$1"
shift
for f in "$@"; do pngquant --force --nofs --output "Q$(basename "$f")" 256 "$f"; done
PNGQUANT

echo "processors: $(nproc); load before: $(cut -d' ' -f1-3 /proc/loadavg); $frames frames of $size"
mkdir -p "$work/pcx"
"$build/tools/huesmith-make-samples" -n "$frames" -s "$size" "$work/pcx" >/dev/null
formats=(pcx png gif bmp lbm)
for format in "${formats[@]:1}"; do
  mkdir -p "$work/$format"
  for f in "$work/pcx"/P*.pcx; do
    name="$(basename "$f" .pcx)"
    "$batch" force -p "$f" --format "$format" -o "$work/$format" "$f" >/dev/null
    mv "$work/$format/F1.$format" "$work/$format/$name.$format"
  done
done
for format in "${formats[@]}"; do
  echo "$format frames: $(du -k --apparent-size -c "$work/$format"/P* | tail -n 1 | cut -f1) kB"
done

names=("${formats[@]}")
if command -v convert >/dev/null; then
  mkdir -p "$work/anim"
  convert "$work/gif"/P*.gif -loop 0 "$work/anim/anim.gif"
  echo "gif-anim: $(du -k --apparent-size "$work/anim/anim.gif" | cut -f1) kB"
  names+=(gif-anim)
fi
command -v convert >/dev/null && names+=(imagemagick)
command -v pngquant >/dev/null && names+=(pngquant)
for name in "${names[@]}"; do : >"$work/times-$name"; done
for ((r = 0; r < runs; r++)); do
  for name in "${names[@]}"; do
    out="$work/out-$name"
    rm -rf "$out"
    mkdir -p "$out"
    case "$name" in
      imagemagick) measure bash "$work/magick.sh" "$out" "$work/png"/P*.png >>"$work/times-$name" ;;
      pngquant) measure bash "$work/pngquant.sh" "$out" "$work/png"/P*.png >>"$work/times-$name" ;;
      gif-anim) measure "$batch" blend -n 256 -o "$out" "$work/anim/anim.gif" >>"$work/times-$name" ;;
      *) measure "$batch" blend -n 256 -o "$out" "$work/$name"/P*."$name" >>"$work/times-$name" ;;
    esac
  done
done

pcx_secs=$(cut -d' ' -f1 "$work/times-pcx" | median)
printf '%-12s %10s %12s %10s\n' job seconds "peak MB" "x PCX"
for name in "${names[@]}"; do
  secs=$(cut -d' ' -f1 "$work/times-$name" | median)
  kb=$(cut -d' ' -f2 "$work/times-$name" | median)
  awk -v n="$name" -v s="$secs" -v k="$kb" -v p="$pcx_secs" \
    'BEGIN { printf "%-12s %10.2f %12.1f %10s\n", n, s, k / 1024, (p > 0 ? sprintf("%.2f", s / p) : "-") }'
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
