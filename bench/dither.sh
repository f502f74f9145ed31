#!/usr/bin/env bash
# Force with each dither and each colour distance beside ImageMagick's
# dithers (and ffmpeg's paletteuse where it is installed): 40 noisy
# photo-like frames (huesmith-make-samples) forced to the 16 colours of the
# EGA, on JOBS threads (ImageMagick and ffmpeg as JOBS processes at once).
#
#   time: the median wall time of RUNS interleaved runs of all 40 frames, and
#     its ratio to Force without a dither (the goals: bayer4 and fs at most
#     1.5, ciede2000 at most 3 times rgb, every kind faster than
#     ImageMagick's same dither);
#   error: the root-mean-square error on the 0-255 scale (ImageMagick's
#     compare) against the input after a Gaussian blur of 1 pixel of both,
#     which is what dithering lowers, averaged over the first ERROR_FRAMES
#     frames.
#
# Usage: bench/dither.sh [BUILD_DIR] [RUNS]
#   DITHER_SIZE (default 1920x1080), DITHER_FRAMES (40), DITHER_JOBS (8),
#   ERROR_FRAMES (4).
# Needs ImageMagick (Debian: imagemagick); ffmpeg is optional.
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
runs="${2:-3}"
size="${DITHER_SIZE:-1920x1080}"
frames="${DITHER_FRAMES:-40}"
jobs="${DITHER_JOBS:-8}"
error_frames="${ERROR_FRAMES:-4}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for tool in convert compare; do
  command -v "$tool" >/dev/null || { echo "dither: $tool is missing (imagemagick)" >&2; exit 2; }
done
have_ffmpeg=0
command -v ffmpeg >/dev/null && have_ffmpeg=1

in="$work/in"
mkdir -p "$in"
"$build/tools/huesmith-make-samples" -n "$frames" -s "$size" "$in" >/dev/null
inputs=("$in"/P*.pcx)

# The EGA's 16 colours, as a GIMP palette for Huesmith and a 16x1 image for
# the peers.
ega=(0,0,0 0,0,170 0,170,0 0,170,170 170,0,0 170,0,170 170,85,0 170,170,170
  85,85,85 85,85,255 85,255,85 85,255,255 255,85,85 255,85,255 255,255,85 255,255,255)
{
  printf 'GIMP Palette\nName: EGA\n#\n'
  for c in "${ega[@]}"; do echo "${c//,/ } ega"; done
} >"$work/ega.gpl"
pixels=()
for c in "${ega[@]}"; do pixels+=("xc:rgb($c)"); done
convert "${pixels[@]}" +append "$work/ega.png"

. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
rmse_format='%.2f\n'
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || echo "dither: failed: $*" >&2
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
}

# The jobs: a name, then how to run it into the folder $out.
names=()
declare -A how
add() { names+=("$1"); how[$1]="$2"; }
hs="'$build/huesmith-batch' force -k -j $jobs -p '$work/ega.gpl' -o \"\$out\""
add "none rgb" "$hs ${inputs[*]}"
for kind in fs atkinson sierra-lite bayer2 bayer4 bayer8 positional; do
  add "$kind rgb" "$hs --dither=$kind ${inputs[*]}"
done
for distance in oklab ciede2000; do
  add "none $distance" "$hs --distance $distance ${inputs[*]}"
  add "fs $distance" "$hs --dither=fs --distance $distance ${inputs[*]}"
  add "bayer4 $distance" "$hs --dither=bayer4 --distance $distance ${inputs[*]}"
done
add "-q none rgb" "$hs -q ${inputs[*]}"
add "-q fs rgb" "$hs -q --dither ${inputs[*]}"
add "-q bayer4 rgb" "$hs -q --dither=bayer4 ${inputs[*]}"
peer() { # peer NAME ARGUMENTS: ImageMagick on every frame, JOBS at once
  add "$1" "printf '%s\\n' ${inputs[*]} | xargs -P $jobs -I{} sh -c 'convert \"\$1\" $2 \"PCX:\$0/\$(basename \"\$1\")\"' \"\$out\" {}"
}
peer "ImageMagick none" "+dither -remap '$work/ega.png'"
peer "ImageMagick o4x4" "-ordered-dither o4x4 +dither -remap '$work/ega.png'"
peer "ImageMagick FloydSteinberg" "-dither FloydSteinberg -remap '$work/ega.png'"
if [ "$have_ffmpeg" = 1 ]; then
  for d in none bayer floyd_steinberg; do
    add "ffmpeg $d" "printf '%s\\n' ${inputs[*]} | xargs -P $jobs -I{} sh -c 'ffmpeg -v error -y -i \"\$1\" -i \"$work/ega.png\" -lavfi paletteuse=dither=$d -frames:v 1 \"\$0/\$(basename \"\$1\" .pcx).png\"' \"\$out\" {}"
  done
fi

for i in "${!names[@]}"; do : >"$work/t$i"; done
for ((r = 0; r < runs; r++)); do
  for i in "${!names[@]}"; do
    out="$work/out$i"
    rm -rf "$out" && mkdir -p "$out"
    seconds bash -c "out='$out'; ${how[${names[$i]}]}" >>"$work/t$i"
  done
done

echo "Force of $frames frames of $size to the EGA's 16 colours, $jobs at once ($runs runs)"
printf '  %-28s %9s %8s %14s\n' job "median s" "x none" "blurred RMSE"
declare -A t
for i in "${!names[@]}"; do t[${names[$i]}]=$(median <"$work/t$i"); done
for i in "${!names[@]}"; do
  name=${names[$i]}
  base=${t["none rgb"]}
  [[ "$name" = -q* ]] && base=${t["-q none rgb"]}
  [[ "$name" = ImageMagick* || "$name" = ffmpeg* ]] && base=${t["ImageMagick none"]}
  error=$(for f in "${inputs[@]:0:$error_frames}"; do
    o="$work/out$i/$(basename "$f")"
    [ -f "$o" ] || o="${o%.pcx}.png"
    blurred_rmse "$f" "$o"
  done | awk '{ s += $1 } END { printf "%.2f", s / NR }')
  awk -v n="$name" -v s="${t[$name]}" -v b="$base" -v e="$error" \
    'BEGIN { printf "  %-28s %9.3f %8.2f %14s\n", n, s, s / b, e }'
done
awk -v n="${t["none rgb"]}" -v b4="${t["bayer4 rgb"]}" -v fs="${t["fs rgb"]}" \
  -v c="${t["none ciede2000"]}" -v io="${t["ImageMagick o4x4"]}" -v ifs="${t["ImageMagick FloydSteinberg"]}" 'BEGIN {
  printf "  bayer4 / none %.2f (goal <= 1.5), fs / none %.2f (goal <= 1.5)\n", b4 / n, fs / n
  printf "  ciede2000 / rgb %.2f (goal <= 3)\n", c / n
  printf "  bayer4 / ImageMagick o4x4 %.2f, fs / ImageMagick FloydSteinberg %.2f (goal < 1)\n", b4 / io, fs / ifs }'
[ "$have_ffmpeg" = 1 ] || echo "  (ffmpeg is not installed: its paletteuse is left out)"
