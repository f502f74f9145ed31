#!/usr/bin/env bash
# One palette for many frames: Blend -q -k of 1,000 frames of 640x480 and of
# 200 frames of 1920x1080 (noisy photo-like frames, huesmith-make-samples,
# each with its own 256-colour palette), against Blend -q -k of the same
# frames' first 40 scaled linearly, and against the peers that make one
# palette for many images where they are installed: netpbm's pnmquantall
# (pnmcolormap over all frames appended, then pnmremap of each, no
# dithering), ffmpeg's palettegen/paletteuse (the frames as one stream) and
# gifsicle (--colors over the frames as one animation).
#
# Then Squeeze -k of every frame, each on its own, against a loop of one run
# per frame.
#
# Time is the wall time of one run, memory the peak resident set
# (/usr/bin/time -v). Error is the root-mean-square error on the 0-255 scale
# against the input frames (ImageMagick's compare), averaged over a sample
# of up to 25 frames spread over the set, the same frames for every tool.
# The issue's goals: peak memory under 64 MB at 1,000 frames whatever their
# number; time within 1.5x of Blend -q of the first 40 scaled linearly; RMSE
# at most 0.9x pnmquantall's.
#
# Usage: bench/blend_many.sh [BUILD_DIR] [SMALL_FRAMES] [LARGE_FRAMES]
#   (default 1000 and 200; BLEND_MANY_PEER_FRAMES=N gives the peers only the
#   first N frames, and the comparison is then made on those N for all).
# Needs ImageMagick and /usr/bin/time; netpbm, ffmpeg and gifsicle where
# installed (Debian: imagemagick time netpbm ffmpeg gifsicle).
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
small="${2:-1000}"
large="${3:-200}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
batch="$build/huesmith-batch"

[ -x /usr/bin/time ] || { echo "blend_many: /usr/bin/time is missing (Debian: time)" >&2; exit 2; }
for tool in convert compare; do
  command -v "$tool" >/dev/null || { echo "blend_many: $tool is missing (imagemagick)" >&2; exit 2; }
done

. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# Runs the command under /usr/bin/time -v; prints "seconds megabytes".
measure() {
  /usr/bin/time -v "$@" 2>"$work/time.txt" >/dev/null || { tail -3 "$work/time.txt" >&2; return 1; }
  time_report "$work/time.txt" | awk '{ printf "%.2f %.1f\n", $1, $2 / 1024 }'
}

# The mean RMSE (0-255) of the sampled frames: rmse INPUT_DIR OUTPUT_DIR EXT
# (the outputs named as the inputs, with that extension).
rmse() {
  local in=$1 out=$2 ext=$3 f base sum=0 n=0 e
  for f in "${sample[@]}"; do
    base=$(basename "$f" .pcx)
    e=$(compare -metric RMSE "$in/$base.pcx" "$out/$base.$ext" null: 2>&1 | sed 's/.*(\(.*\)).*/\1/')
    sum=$(awk -v s="$sum" -v e="$e" 'BEGIN { print s + e * 255 }')
    n=$((n + 1))
  done
  awk -v s="$sum" -v n="$n" 'BEGIN { printf "%.2f", s / n }'
}

row() { printf '  %-34s %9s %9s %9s\n' "$@"; }

one_size() {
  local size=$1 count=$2 peers frames step i
  local in="$work/in-$size"
  mkdir -p "$in" "$work/base"
  # 99 frames from the sample maker; the rest are those moved sideways.
  "$build/tools/huesmith-make-samples" -n 99 -s "$size" "$work/base" >/dev/null
  mapfile -t bases < <(ls "$work/base"/P*.pcx | sort)
  for ((i = 0; i < count; i++)); do
    local name
    name="$in/$(printf 'F%05d' "$i").pcx"
    if ((i < 99)); then
      cp "${bases[$i]}" "$name"
    else
      convert "${bases[$((i % 99))]}" -roll "+$((7 * (i / 99)))+0" "PCX:$name"
    fi
  done
  rm -rf "$work/base"
  mapfile -t frames < <(ls "$in"/F*.pcx | sort)
  peers=${BLEND_MANY_PEER_FRAMES:-$count}
  ((peers > count)) && peers=$count
  local used=("${frames[@]:0:$peers}")
  step=$(((peers + 24) / 25))
  sample=()
  for ((i = 0; i < peers; i += step)); do sample+=("${frames[$i]}"); done
  echo "Blend of $count frames at $size (error over ${#sample[@]} frames of the first $peers)"
  row tool seconds "peak MB" RMSE

  local out="$work/hs" t m
  mkdir -p "$out"
  printf '%s\n' "${frames[@]}" >"$work/list"
  read -r t m < <(measure "$batch" blend -q -k -n 256 -o "$out" -@ "$work/list")
  if ((peers < count)); then
    # The error for the peers' share: Blend -q of those frames alone.
    rm -rf "$out" && mkdir -p "$out"
    printf '%s\n' "${used[@]}" >"$work/used"
    "$batch" blend -q -k -n 256 -o "$out" -@ "$work/used" >/dev/null
  fi
  local ours
  ours=$(rmse "$in" "$out" pcx)
  row "huesmith blend -q -k ($count)" "$t" "$m" "$ours"
  local t_all=$t
  # The same run with pins and an order: the order's second pass over the frames.
  rm -rf "$out" && mkdir -p "$out"
  read -r t m < <(measure "$batch" blend -q -k -n 256 --fixed 0=#000000,255=#FFFFFF \
    --reserve 1-3 --sort usage --drop-unused -o "$out" -@ "$work/list")
  row "  with pins, --sort, --drop-unused" "$t" "$m" "-"
  rm -rf "$out" && mkdir -p "$out"
  read -r t m < <(measure "$batch" blend -q -k -n 256 -o "$out" "${frames[@]:0:40}")
  row "huesmith blend -q -k (first 40)" "$t" "$m" "-"
  awk -v a="$t_all" -v f="$t" -v n="$count" 'BEGIN {
    printf "  time over the first 40 scaled to %d: %.2f (goal <= 1.5)\n", n, a / (f * n / 40) }'
  rm -rf "$out"

  local pq=""
  if command -v pnmquantall >/dev/null && command -v pcxtoppm >/dev/null; then
    local pn="$work/pnm"
    mkdir -p "$pn"
    for f in "${used[@]}"; do pcxtoppm "$f" >"$pn/$(basename "$f" .pcx).ppm" 2>/dev/null; done
    read -r t m < <(measure pnmquantall -ext .q 256 "$pn"/*.ppm)
    for f in "$pn"/*.ppm; do mv "$f.q" "$pn/$(basename "$f" .ppm).q.ppm"; done
    pq=$(rmse "$in" "$pn" q.ppm)
    row "pnmquantall ($peers)" "$t" "$m" "$pq"
    rm -rf "$pn"
  else
    row "pnmquantall" "not installed" "" ""
  fi
  if command -v ffmpeg >/dev/null; then
    local ff="$work/ff"
    mkdir -p "$ff"
    for ((i = 0; i < peers; i++)); do convert "${used[$i]}" "$ff/$(printf 'i%05d' "$i").png"; done
    cat >"$work/ff.sh" <<FF
ffmpeg -loglevel error -i "$ff/i%05d.png" -vf palettegen=max_colors=256:stats_mode=full "$ff/pal.png" &&
ffmpeg -loglevel error -i "$ff/i%05d.png" -i "$ff/pal.png" -lavfi paletteuse=dither=none "$ff/o%05d.png"
FF
    read -r t m < <(measure bash "$work/ff.sh")
    for ((i = 0; i < peers; i++)); do
      mv "$ff/$(printf 'o%05d' $((i + 1))).png" "$ff/$(basename "${used[$i]}" .pcx).png"
    done
    row "ffmpeg palettegen ($peers)" "$t" "$m" "$(rmse "$in" "$ff" png)"
    rm -rf "$ff"
  else
    row "ffmpeg palettegen" "not installed" "" ""
  fi
  if command -v gifsicle >/dev/null; then
    local gs="$work/gs"
    mkdir -p "$gs"
    for f in "${used[@]}"; do convert "$f" "$gs/$(basename "$f" .pcx).gif"; done
    read -r t m < <(measure gifsicle --colors 256 --no-dither "$gs"/*.gif -o "$gs/all.gif")
    gifsicle --explode "$gs/all.gif" -o "$gs/x" >/dev/null
    i=0
    for f in "${used[@]}"; do
      mv "$gs/$(printf 'x.%03d' "$i")" "$gs/$(basename "$f" .pcx).gif"
      i=$((i + 1))
    done
    row "gifsicle --colors ($peers)" "$t" "$m" "$(rmse "$in" "$gs" gif)"
    rm -rf "$gs"
  else
    row "gifsicle" "not installed" "" ""
  fi
  [ -n "$pq" ] && awk -v o="$ours" -v p="$pq" 'BEGIN {
    printf "  RMSE over pnmquantall'"'"'s: %.2f (goal <= 0.9)\n", o / p }'
  # Squeeze -k of every frame on its own, against one run per frame.
  out="$work/sq"
  mkdir -p "$out"
  read -r t m < <(measure "$batch" squeeze -k -n 64 -o "$out" -@ "$work/list")
  row "huesmith squeeze -k ($count)" "$t" "$m" "-"
  rm -rf "$out" && mkdir -p "$out"
  cat >"$work/each.sh" <<EACH
while read -r f; do "$batch" squeeze -k -n 64 -o "$out" "\$f" >/dev/null 2>&1; done <"$work/list"
EACH
  read -r t m < <(measure bash "$work/each.sh")
  row "one squeeze run per frame ($count)" "$t" "$m" "-"
  rm -rf "$out"
  echo
  rm -rf "$in"
}

one_size 640x480 "$small"
one_size 1920x1080 "$large"
