#!/usr/bin/env bash
# Truecolour input: one photo-like image (default 1920x1080, ImageMagick's
# plasma, about a million colours) as an RGB PNG, an RGBA PNG with a
# transparent border and a 24-bit BMP, through Squeeze to 256 colours in the
# default mode and in -q, and Force to a 256-colour palette; beside them
# pngquant on the RGB PNG (256 colours, no dither) when installed. Prints the
# median wall time, peak memory (resident set) and colour error (ImageMagick's
# RMSE against the input, on the 0-255 scale) of each over RUNS runs
# (default 3). Then the colour error of Squeeze -q at 16, 64 and 256 colours
# on a 640x480 photo-like image against pngquant's (no dither) at the same
# lengths, when pngquant is installed.
# Usage: bench/truecolour.sh [BUILD_DIR] [RUNS] [WIDTHxHEIGHT]
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
runs="${2:-3}"
size="${3:-1920x1080}"
batch="$build/huesmith-batch"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# The RMSE of the output against the input, 0 to 255.
error() {
  compare -metric RMSE "$1" "$2" null: 2>&1 | awk '{ gsub(/[()]/, "", $2); printf "%.2f", $2 * 255 }'
}

cd "$work"
convert -size "$size" -seed 7 plasma:fractal -blur 0x1 PNG24:photo.png
convert photo.png -alpha set -bordercolor none -border 8 -crop "$size+0+0" +repage PNG32:alpha.png
convert photo.png BMP3:photo.bmp
convert -size 16x16 -seed 3 plasma:fractal +dither -colors 256 PNG8:palette.png
echo "processors: $(nproc); load before: $(cut -d' ' -f1-3 /proc/loadavg); $size," \
  "$(identify -format '%k' photo.png) colours"

jobs=("squeeze png|squeeze -n 256 photo.png|S1.png|photo.png"
  "squeeze rgba|squeeze -n 256 alpha.png|S1.png|alpha.png"
  "squeeze bmp|squeeze -n 256 photo.bmp|S1.bmp|photo.bmp"
  "squeeze -q png|squeeze -q -n 256 photo.png|S1.png|photo.png"
  "force png|force -p palette.png photo.png|F1.png|photo.png"
  "force -q png|force -q -p palette.png photo.png|F1.png|photo.png")
command -v pngquant >/dev/null && jobs+=("pngquant||Q.png|photo.png")
printf '%-16s %10s %10s %10s\n' job seconds "peak MB" RMSE
for job in "${jobs[@]}"; do
  IFS='|' read -r name args output input <<<"$job"
  : >times
  for ((r = 0; r < runs; r++)); do
    rm -rf out && mkdir out
    if [ "$name" = pngquant ]; then
      measure pngquant --force --nofs --output out/Q.png 256 photo.png >>times
    else
      # shellcheck disable=SC2086
      measure "$batch" $args -o out >>times
    fi
  done
  secs=$(cut -d' ' -f1 times | median)
  kb=$(cut -d' ' -f2 times | median)
  awk -v n="$name" -v s="$secs" -v k="$kb" -v e="$(error "$input" "out/$output")" \
    'BEGIN { printf "%-16s %10.2f %10.1f %10s\n", n, s, k / 1024, e }'
done
if command -v pngquant >/dev/null; then
  convert -size 640x480 -seed 7 plasma:fractal -blur 0x1 PNG24:small.png
  printf '%-16s %10s %10s %10s\n' "640x480 -q" RMSE pngquant "vs pngquant"
  for n in 16 64 256; do
    rm -rf out && mkdir out
    "$batch" squeeze -q -n "$n" small.png -o out >/dev/null
    pngquant --force --nofs --output out/Q.png "$n" small.png
    mine=$(error small.png out/S1.png || :)
    theirs=$(error small.png out/Q.png || :)
    awk -v n="squeeze -q -n $n" -v m="$mine" -v t="$theirs" \
      'BEGIN { printf "%-16s %10s %10s %9.1f%%\n", n, m, t, (m / t - 1) * 100 }'
  done
fi
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
