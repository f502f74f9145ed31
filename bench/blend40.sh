#!/usr/bin/env bash
# A whole Blend of 40 noisy photo-like images with 256 distinct colours each,
# to 256 colours, at each size given (default 640x480 and 1920x1080): the
# batch command with its default threads and with -j 1, beside a minimal
# one-thread loop that only reads, decodes, remaps, re-encodes and writes the
# 40 files (with --sync: each flushed to the disk before its rename, as the
# batch command writes them; and without, as it first stood), and beside the
# same job done by netpbm. The runs of the programs are interleaved; prints
# the median wall time and peak memory (resident set) of each over RUNS runs
# (default 5), the load of the machine before and after, and the ratios.
# Usage: bench/blend40.sh [BUILD_DIR] [RUNS] [WIDTHxHEIGHT ...]
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
runs="${2:-5}"
shift $(($# < 2 ? $# : 2))
sizes=("$@")
if [ ${#sizes[@]} -eq 0 ]; then sizes=(640x480 1920x1080); fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cat >"$work/netpbm.sh" <<'NETPBM'
set -euo pipefail
cd "$1"
shift
for f in "$@"; do pcxtoppm "$f" >"$(basename "$f" .pcx).ppm" 2>/dev/null; done
pamcat -tb P*.ppm >all.ppm
pnmcolormap 256 all.ppm >map.ppm 2>/dev/null
for f in P*.ppm; do
  pnmremap -nofs -mapfile=map.ppm "$f" 2>/dev/null | ppmtopcx -8bit >"N${f%.ppm}.pcx" 2>/dev/null
done
test "$(ls NP*.pcx | wc -l)" = "$#"
NETPBM

. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

names=(huesmith-batch "huesmith-batch -j 1" "loop --sync" loop netpbm)
echo "processors: $(nproc); load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for size in "${sizes[@]}"; do
  in="$work/in-$size"
  mkdir -p "$in"
  "$build/tools/huesmith-make-samples" -n 40 -s "$size" "$in" >/dev/null
  inputs=("$in"/P*.pcx)
  input_kb=$(du -k --apparent-size -c "${inputs[@]}" | tail -n 1 | cut -f1)
  for i in "${!names[@]}"; do
    mkdir -p "$work/out$i"
    : >"$work/times$i"
  done
  for ((r = 0; r < runs; r++)); do
    for i in "${!names[@]}"; do
      out="$work/out$i"
      case "${names[$i]}" in
        huesmith-batch) measure "$build/huesmith-batch" blend -n 256 -o "$out" "${inputs[@]}" ;;
        "huesmith-batch -j 1") measure "$build/huesmith-batch" blend -j 1 -n 256 -o "$out" "${inputs[@]}" ;;
        "loop --sync") measure "$build/bench/blend40_loop" --sync "$out" "${inputs[@]}" ;;
        loop) measure "$build/bench/blend40_loop" "$out" "${inputs[@]}" ;;
        netpbm) measure bash "$work/netpbm.sh" "$out" "${inputs[@]}" ;;
      esac >>"$work/times$i"
    done
  done
  test "$(ls "$work/out0"/B*.pcx | wc -l)" = 40 && test -s "$work/out0/B1.pal"
  for n in 1 2 3 4 5 6 7 8 9 A B C D E F G H I J K L M N O P Q R S T U V W X Y Z '[' '\' ']' '^' '_'; do
    cmp -s "$work/out0/B$n.pcx" "$work/out1/B$n.pcx"
  done
  test "$(ls "$work/out2"/L*.pcx | wc -l)" = 40
  declare -A seconds memory
  echo
  echo "Blend of 40 frames at $size ($runs interleaved runs; inputs $((input_kb / 1024)) MB)"
  printf '%-22s %10s %12s\n' program "median s" "peak MB"
  for i in "${!names[@]}"; do
    seconds[$i]=$(cut -d' ' -f1 "$work/times$i" | median)
    memory[$i]=$(cut -d' ' -f2 "$work/times$i" | median)
    awk -v n="${names[$i]}" -v s="${seconds[$i]}" -v k="${memory[$i]}" \
      'BEGIN { printf "%-22s %10.3f %12.1f\n", n, s, k / 1024 }'
  done
  awk -v h="${seconds[0]}" -v j="${seconds[1]}" -v l="${seconds[2]}" -v p="${seconds[4]}" \
    -v m="${memory[0]}" -v in_kb="$input_kb" 'BEGIN {
      printf "huesmith-batch / loop --sync: %.2f (goal <= 0.5)\n", h / l
      printf "huesmith-batch -j 1 / loop --sync: %.2f (goal <= 1.2)\n", j / l
      printf "netpbm / huesmith-batch: %.1fx (goal >= 14)\n", p / h
      printf "huesmith-batch peak - inputs: %.1f MB (goal <= 16)\n", (m - in_kb) / 1024 }'
  rm -rf "$in" "$work"/out*
done
echo
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
