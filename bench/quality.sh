#!/usr/bin/env bash
# Colour error and time of the best-quality mode beside the default mode and
# the peers, on frames that nobody tuned for: 40 frames of one moving scene
# made from ImageMagick's built-in images (wizard: and rose: moved, rotated,
# scaled and tinted a little per frame over a plasma and gradient ground),
# each given its own 256-colour palette by ImageMagick and written as 8-bit
# PCX, and three single photo-like frames. Error is the root-mean-square
# error against the input frames on the 0-255 scale (ImageMagick's compare),
# averaged over the frames; time is the median wall time of RUNS runs.
#
#   Blend of the 40 frames to 256: default, quality, ImageMagick (appended,
#     +dither -colors 256, then +dither -remap per frame), netpbm
#     (pnmcolormap, pnmremap -nofs), Pillow (quantize of all frames, then of
#     each frame to that palette, no dithering).
#   Squeeze of each single frame to 16, 32 and 64: default, quality, pngquant
#     --nofs, ImageMagick +dither -colors N; with the colours each gives.
#   Force of single frames to two 16-colour palettes (ImageMagick's for the
#     scene's first frame, and the 16 colours of the EGA): default, quality,
#     quality with --dither=0.5 and --dither. Beside the plain error, the
#     error after a Gaussian blur of 1 pixel of both images, which is what
#     error diffusion lowers: a pixel's nearest colour is the one of least
#     error, so no remapping that spreads error can lower the plain one.
#   Augment of a frame to the EGA's 16 colours and 240 more: default, quality.
#
# First, the time table: 40 noisy photo-like frames (huesmith-make-samples)
# at 640x480, 1920x1080 and 3840x2160 (QUALITY_SIZES to choose others), Blend
# to 256 and Force to the 216 colours of the web palette (GIMP's "Web"), in
# the default mode on 8 threads, and with -q and -q --dither on 1 and 8
# threads, beside the minimal loop (bench/blend40_loop --sync: read, decode,
# remap, encode, write each file, nothing else) on 8 processes of 5 files;
# the median wall time of RUNS interleaved runs, the peak memory (resident
# set) of -q --dither, the ratios against the issue's goals. With
# QUALITY_TIMING_ONLY=1 the script stops after it.
#
# Usage: bench/quality.sh [BUILD_DIR] [RUNS]
# Needs ImageMagick, netpbm, pngquant and python3 with Pillow (Debian:
# imagemagick netpbm pngquant python3-pil).
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
runs="${2:-5}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
jobs=$(($(nproc) < 6 ? $(nproc) : 6))

# The modes under test: the batch command as it is, and with --quality;
# both take OPERATION [OPTION ...] IMAGE ...
default_mode() { "$build/huesmith-batch" "$@"; }
quality_mode() { "$build/huesmith-batch" "$1" --quality "${@:2}"; }

python=/usr/bin/python3
[ -x /usr/bin/time ] || { echo "quality: /usr/bin/time is missing (Debian: time)" >&2; exit 2; }
if [ "${QUALITY_TIMING_ONLY:-0}" != 1 ]; then
  for tool in convert compare identify pcxtoppm pamcat pnmcolormap pnmremap pngquant; do
    command -v "$tool" >/dev/null || { echo "quality: $tool is missing" >&2; exit 2; }
  done
  "$python" -c 'import PIL' 2>/dev/null || { echo "quality: Pillow is missing (python3-pil)" >&2; exit 2; }
fi

# ---------------------------------------------------------------------------
# Time table
# ---------------------------------------------------------------------------

. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# The minimal loop on 8 processes, 5 files each: loop8 OUTDIR IMAGE ...
cat >"$work/loop8.sh" <<'LOOP'
loop=$1 out=$2
shift 2
files=("$@")
for p in 0 1 2 3 4 5 6 7; do
  mkdir -p "$out/$p"
  "$loop" --sync "$out/$p" "${files[@]:$((5 * p)):5}" &
done
wait
LOOP

for level in 0 51 102 153 204 255; do for g in 0 51 102 153 204 255; do for b in 0 51 102 153 204 255; do
  echo "$level $g $b"; done; done; done >"$work/web216.pal"
printf '255 0 255' >>"$work/web216.pal"

time_table() {
  local size in inputs jobs i r op mode args
  local names=("loop --sync x8" "blend default -j 8" "blend -q -j 1" "blend -q -j 8"
    "blend -q --dither -j 1" "blend -q --dither -j 8" "force default -j 8" "force -q -j 1"
    "force -q -j 8" "force -q --dither -j 1" "force -q --dither -j 8")
  for size in ${QUALITY_SIZES:-640x480 1920x1080 3840x2160}; do
    in="$work/time-$size"
    mkdir -p "$in"
    "$build/tools/huesmith-make-samples" -n 40 -s "$size" "$in" >/dev/null
    inputs=("$in"/P*.pcx)
    for i in "${!names[@]}"; do : >"$work/t$i"; done
    for ((r = 0; r < runs; r++)); do
      for i in "${!names[@]}"; do
        local out="$work/tout$i"
        rm -rf "$out" && mkdir -p "$out"
        read -r op mode <<<"${names[$i]}"
        jobs=${names[$i]##* }
        args=(-n 256)
        [ "$op" = force ] && args=(-p "$work/web216.pal")
        [[ "${names[$i]}" = *-q* ]] && args+=(-q)
        [[ "${names[$i]}" = *dither* ]] && args+=(--dither)
        case "${names[$i]}" in
          loop*) measure bash "$work/loop8.sh" "$build/bench/blend40_loop" "$out" "${inputs[@]}" ;;
          *) measure "$build/huesmith-batch" "$op" "${args[@]}" -j "$jobs" -o "$out" "${inputs[@]}" ;;
        esac >>"$work/t$i"
      done
    done
    # The same bytes on 1 and 8 threads.
    for i in 2 4 7 9; do
      diff -r "$work/tout$i" "$work/tout$((i + 1))" >/dev/null || echo "time table: -j 1 and -j 8 differ: ${names[$i]}" >&2
    done
    declare -A s m
    echo "Time of 40 frames at $size ($runs interleaved runs)"
    printf '  %-26s %10s %10s\n' job "median s" "peak MB"
    for i in "${!names[@]}"; do
      s[$i]=$(cut -d' ' -f1 "$work/t$i" | median)
      m[$i]=$(cut -d' ' -f2 "$work/t$i" | median)
      awk -v n="${names[$i]}" -v t="${s[$i]}" -v k="${m[$i]}" 'BEGIN { printf "  %-26s %10.3f %10.1f\n", n, t, k / 1024 }'
    done
    awk -v l="${s[0]}" -v bd="${s[1]}" -v bq="${s[3]}" -v bd1="${s[4]}" -v bd8="${s[5]}" \
      -v fd="${s[6]}" -v fq="${s[8]}" -v fd1="${s[9]}" -v fd8="${s[10]}" -v bm="${m[5]}" -v fm="${m[10]}" 'BEGIN {
      printf "  default -j 8 / loop x8: Blend %.2f, Force %.2f\n", bd / l, fd / l
      printf "  -q / default, -j 8: Blend %.2f, Force %.2f (goal <= 2 at 1920x1080)\n", bq / bd, fq / fd
      printf "  -q --dither / default, -j 8: Blend %.2f, Force %.2f (goal <= 4 at 1920x1080)\n", bd8 / bd, fd8 / fd
      printf "  -q --dither -j 1 / -j 8: Blend %.2f, Force %.2f (goal >= 4)\n", bd1 / bd8, fd1 / fd8
      printf "  -q --dither peak: Blend %.1f MB, Force %.1f MB (goal < 200 at 3840x2160)\n", bm / 1024, fm / 1024 }'
    echo
    rm -rf "$in" "$work"/tout*
  done
}
time_table
[ "${QUALITY_TIMING_ONLY:-0}" = 1 ] && exit 0

# ---------------------------------------------------------------------------
# Inputs
# ---------------------------------------------------------------------------

frames="$work/frames"
mkdir -p "$frames"
convert -size 640x480 -seed 5 plasma:fractal -blur 0x2 \
  \( -size 640x480 gradient:'#1a2a5a-#d8b878' \) -compose blend -define compose:args=50 -composite \
  "$work/ground.png"
cat >"$work/frame.sh" <<'FRAME'
set -euo pipefail
i=$1 ground=$2 out=$3
read -r angle size x y x2 y2 saturation hue < <(awk -v i="$i" 'BEGIN {
  printf "%.2f %d %d %d %d %d %d %d\n", -15 + i * 0.75, 45 + i % 20, 20 + i * 9,
         40 + int(20 * sin(i / 4)), 520 - i * 10, 300 + int(30 * cos(i / 5)), 95 + i % 10, 97 + i % 7 }')
convert "$ground" \
  \( wizard: -fuzz 4% -transparent white -resize "$size%" -background none -rotate "$angle" \) \
  -geometry "+$x+$y" -composite \
  \( rose: -resize 300% -background none -rotate "$(awk -v a="$angle" 'BEGIN { print -2 * a }')" \) \
  -geometry "+$x2+$y2" -composite \
  -modulate "100,$saturation,$hue" -colors 256 "PCX:$out/f$(printf %02d $((i + 1))).pcx"
FRAME
seq 0 39 | xargs -P "$jobs" -I{} bash "$work/frame.sh" {} "$work/ground.png" "$frames"
inputs=("$frames"/f*.pcx)

singles="$work/singles"
mkdir -p "$singles"
cp "$frames/f20.pcx" "$singles/scene.pcx"
convert rose: -resize '640x420!' -colors 256 "PCX:$singles/rose.pcx"
convert -size 640x480 -seed 11 plasma:fractal -blur 0x1 -colors 256 "PCX:$singles/plasma.pcx"

# Palette files: ImageMagick's 16 colours for the scene's first frame, and the EGA's.
palette_file() { od -An -tu1 -v -w3 | awk '{ print $1, $2, $3 }'; printf '255 0 255'; }
convert "$frames/f01.pcx" +dither -colors 16 -unique-colors -depth 8 rgb:- | palette_file >"$work/scene16.pal"
printf '%s\n' "0 0 0" "0 0 170" "0 170 0" "0 170 170" "170 0 0" "170 0 170" "170 85 0" "170 170 170" \
  "85 85 85" "85 85 255" "85 255 85" "85 255 255" "255 85 85" "255 85 255" "255 255 85" \
  "255 255 255" >"$work/ega16.pal"
printf '255 0 255' >>"$work/ega16.pal"

# ---------------------------------------------------------------------------
# Measures
# ---------------------------------------------------------------------------

colours() { identify -format '%k' "$1"; }

# Mean RMSE of DIR/o01 ... against the 40 inputs.
mean_rmse() {
  local dir=$1 total=0 n
  for n in $(seq -w 1 40); do
    total=$(awk -v t="$total" -v e="$(rmse "$frames/f$n.pcx" "$dir/o$n.pcx")" 'BEGIN { print t + e }')
  done
  awk -v t="$total" 'BEGIN { printf "%.3f", t / 40 }'
}

# Renames the outputs B1.pcx ... B_.pcx (ImageMagick reads names with
# brackets as frame selections) to o01.pcx ... o40.pcx.
slots=(1 2 3 4 5 6 7 8 9 A B C D E F G H I J K L M N O P Q R S T U V W X Y Z '[' '\' ']' '^' '_')
number_outputs() {
  local dir=$1 label=$2 i
  for i in $(seq 0 39); do mv "$dir/$label${slots[$i]}.pcx" "$dir/o$(printf %02d $((i + 1))).pcx"; done
}

# Runs the command (or shell function) RUNS times, or once with ONCE=1, and
# prints the median wall time in seconds.
seconds() {
  local count=$runs r start end
  [ "${ONCE:-0}" = 1 ] && count=1
  for ((r = 0; r < count; r++)); do
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f\n", e - s }'
  done | sort -n |
    awk '{ v[NR] = $1 } END { printf "%.3f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# ---------------------------------------------------------------------------
# Peers of Blend
# ---------------------------------------------------------------------------

imagemagick_blend() {
  # ImageMagick refuses images wider than 16000 pixels: the 40 frames are
  # appended as 5 rows of 8, the same pixels in another arrangement.
  local out=$1 rows=() r c row
  for r in 0 1 2 3 4; do
    row=()
    for c in 1 2 3 4 5 6 7 8; do row+=("$frames/f$(printf %02d $((r * 8 + c))).pcx"); done
    rows+=('(' "${row[@]}" +append ')')
  done
  convert "${rows[@]}" -append +dither -colors 256 -unique-colors "$out/map.png"
  for n in $(seq -w 1 40); do convert "$frames/f$n.pcx" +dither -remap "$out/map.png" "PCX:$out/o$n.pcx"; done
}

netpbm_blend() {
  local out=$1 n
  for n in $(seq -w 1 40); do pcxtoppm "$frames/f$n.pcx" >"$out/f$n.ppm" 2>/dev/null; done
  pamcat -tb "$out"/f*.ppm >"$out/all.ppm"
  pnmcolormap 256 "$out/all.ppm" >"$out/map.ppm" 2>/dev/null
  for n in $(seq -w 1 40); do
    pnmremap -nofs -mapfile="$out/map.ppm" "$out/f$n.ppm" 2>/dev/null | ppmtopcx -8bit >"$out/o$n.pcx" 2>/dev/null
  done
}

cat >"$work/pillow.py" <<'PILLOW'
import sys
from PIL import Image
out, files = sys.argv[1], sys.argv[2:]
frames = [Image.open(f).convert("RGB") for f in files]
width, height = frames[0].size
sheet = Image.new("RGB", (width, height * len(frames)))
for k, frame in enumerate(frames):
    sheet.paste(frame, (0, height * k))
palette = sheet.quantize(colors=256, dither=Image.Dither.NONE)
for k, frame in enumerate(frames):
    frame.quantize(palette=palette, dither=Image.Dither.NONE).save("%s/o%02d.png" % (out, k + 1))
PILLOW
pillow_blend() {
  "$python" "$work/pillow.py" "$1" "${inputs[@]}"
  local n
  for n in $(seq -w 1 40); do convert "$1/o$n.png" "PCX:$1/o$n.pcx"; done
}

# ---------------------------------------------------------------------------
# Blend
# ---------------------------------------------------------------------------

declare -A blend_error blend_time
for who in default quality imagemagick netpbm pillow; do
  out="$work/blend-$who"
  rm -rf "$out" && mkdir -p "$out"
  case $who in
    default) blend_time[$who]=$(seconds default_mode blend -n 256 -o "$out" "${inputs[@]}") ;;
    quality) blend_time[$who]=$(seconds quality_mode blend -n 256 -o "$out" "${inputs[@]}") ;;
    *) blend_time[$who]=$(ONCE=1 seconds "${who}_blend" "$out") ;;
  esac
  case $who in default | quality) number_outputs "$out" B ;; esac
  blend_error[$who]=$(mean_rmse "$out")
done

echo "Blend of 40 frames (640x480, 256 colours each) to 256 colours"
printf '  %-12s %10s %10s\n' program "mean RMSE" "seconds"
for who in default quality imagemagick netpbm pillow; do
  printf '  %-12s %10s %10s\n' "$who" "${blend_error[$who]}" "${blend_time[$who]}"
done

# ---------------------------------------------------------------------------
# Squeeze
# ---------------------------------------------------------------------------

echo
echo "Squeeze of one frame: RMSE [colours]"
printf '  %-8s %4s %16s %16s %16s %16s\n' frame N default quality "pngquant --nofs" imagemagick
declare -A squeeze_ok
squeeze_ok[count]=1 squeeze_ok[pngquant]=1 squeeze_ok[imagemagick]=1
for input in "$singles"/*.pcx; do
  name=$(basename "$input" .pcx)
  convert "$input" "png24:$work/in.png"
  for n in 16 32 64; do
    out="$work/squeeze"
    rm -rf "$out" && mkdir -p "$out/default" "$out/quality"
    default_mode squeeze -n "$n" -o "$out/default" "$input" 2>/dev/null
    quality_mode squeeze -n "$n" -o "$out/quality" "$input"
    pngquant --nofs --force --output "$out/pngquant.png" "$n" "$work/in.png"
    convert "$input" +dither -colors "$n" "$out/imagemagick.png"
    row=()
    for who in default quality pngquant imagemagick; do
      file="$out/$who/S1.pcx"
      [ -d "$out/$who" ] || file="$out/$who.png"
      e=$(rmse "$input" "$file")
      k=$(colours "$file")
      eval "e_$who=$e k_$who=$k"
      row+=("$e [$k]")
    done
    printf '  %-8s %4s %16s %16s %16s %16s\n' "$name" "$n" "${row[@]}"
    [ "$k_quality" = "$n" ] || squeeze_ok[count]=0
    awk -v q="$e_quality" -v p="$e_pngquant" 'BEGIN { exit !(q <= 1.05 * p) }' || squeeze_ok[pngquant]=0
    awk -v q="$e_quality" -v m="$e_imagemagick" 'BEGIN { exit !(q < m) }' || squeeze_ok[imagemagick]=0
  done
done

# ---------------------------------------------------------------------------
# Force and Augment
# ---------------------------------------------------------------------------

echo
echo "Force of one frame to a 16-colour palette: RMSE / RMSE after a 1-pixel blur"
printf '  %-8s %-8s %16s %16s %16s %16s\n' frame palette default quality "--dither=0.5" "--dither"
force_ok=1 plain_ok=1
for palette in scene16 ega16; do
  for name in scene rose; do
    input="$singles/$name.pcx"
    row=()
    for who in default quality half full; do
      out="$work/force-$who"
      rm -rf "$out" && mkdir -p "$out"
      case $who in
        default) default_mode force -p "$work/$palette.pal" -o "$out" "$input" ;;
        quality) quality_mode force -p "$work/$palette.pal" -o "$out" "$input" ;;
        half) quality_mode force --dither=0.5 -p "$work/$palette.pal" -o "$out" "$input" ;;
        full) quality_mode force --dither -p "$work/$palette.pal" -o "$out" "$input" ;;
      esac
      b=$(blurred_rmse "$input" "$out/F1.pcx")
      eval "b_$who=$b"
      row+=("$(rmse "$input" "$out/F1.pcx") / $b")
    done
    printf '  %-8s %-8s %16s %16s %16s %16s\n' "$name" "$palette" "${row[@]}"
    awk -v d="$b_full" -v q="$b_quality" 'BEGIN { exit !(d < q) }' || force_ok=0
    awk -v d="${row[3]%% *}" -v q="${row[1]%% *}" 'BEGIN { exit !(d < q) }' || plain_ok=0
  done
done

echo
echo "Augment of one frame to the EGA's 16 colours and 240 more: RMSE [colours]"
for who in default quality; do
  out="$work/augment-$who"
  rm -rf "$out" && mkdir -p "$out"
  "${who}_mode" augment -p "$work/ega16.pal" -o "$out" "$singles/scene.pcx"
  printf '  %-8s %s [%s]\n' "$who" "$(rmse "$singles/scene.pcx" "$out/A1.pcx")" "$(colours "$out/A1.pcx")"
done

# ---------------------------------------------------------------------------
# Goals
# ---------------------------------------------------------------------------

verdict() { if [ "$1" = 1 ]; then echo met; else echo MISSED; fi; }
q=${blend_error[quality]}
echo
echo "Goals"
echo "  Blend RMSE at most 0.9 x ImageMagick's: $(awk -v q="$q" -v m="${blend_error[imagemagick]}" \
  'BEGIN { printf "%.2f x, ", q / m; exit !(q <= 0.9 * m) }' && echo met || echo MISSED)"
echo "  Blend RMSE below netpbm's and Pillow's: $(awk -v q="$q" -v n="${blend_error[netpbm]}" \
  -v p="${blend_error[pillow]}" 'BEGIN { exit !(q < n && q < p) }' && echo met || echo MISSED)"
echo "  Squeeze gives exactly N colours: $(verdict "${squeeze_ok[count]}")"
echo "  Squeeze RMSE at most 1.05 x pngquant --nofs: $(verdict "${squeeze_ok[pngquant]}")"
echo "  Squeeze RMSE below ImageMagick's: $(verdict "${squeeze_ok[imagemagick]}")"
echo "  Force with --dither: lower RMSE after the blur than without: $(verdict "$force_ok")"
echo "  Force with --dither: lower plain RMSE than without: $(verdict "$plain_ok")" \
  "(the nearest colour of every pixel has the least plain error)"
echo "  Blend time at most 2 x the default mode's: $(awk -v q="${blend_time[quality]}" \
  -v d="${blend_time[default]}" 'BEGIN { printf "%.2f x, ", q / d; exit !(q <= 2 * d) }' &&
  echo met || echo MISSED)"
