#!/usr/bin/env bash
# A whole Blend of 40 noisy photo-like images of 640x480 with 256 distinct
# colours each, to 256 colours: the batch command beside the same job done by
# netpbm and beside a minimal loop that only reads, decodes, remaps,
# re-encodes and writes the 40 files. Prints the median wall time and peak
# memory of each over RUNS runs (default 5).
# Usage: bench/blend40.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
runs="${2:-5}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$build/tools/huesmith-make-samples" -n 40 -s 640x480 "$work"
inputs=("$work"/P*.pcx)
mkdir -p "$work/hs" "$work/loop" "$work/netpbm"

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

# Runs the command under /usr/bin/time -v; prints "seconds kilobytes".
measure() {
  /usr/bin/time -v "$@" 2>"$work/time.txt" >/dev/null
  awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0;
                for (i = 1; i <= n; i++) s = s * 60 + t[i]; secs = s }
              /Maximum resident set size/ { kb = $2 }
              END { print secs, kb }' "$work/time.txt"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A seconds memory
for name in huesmith-batch loop netpbm; do
  : >"$work/$name.times"
  for ((r = 0; r < runs; r++)); do
    case "$name" in
      huesmith-batch) measure "$build/huesmith-batch" blend -n 256 -o "$work/hs" "${inputs[@]}" ;;
      loop) measure "$build/bench/blend40_loop" "$work/loop" "${inputs[@]}" ;;
      netpbm) measure bash "$work/netpbm.sh" "$work/netpbm" "${inputs[@]}" ;;
    esac >>"$work/$name.times"
  done
  seconds[$name]=$(cut -d' ' -f1 "$work/$name.times" | median)
  memory[$name]=$(cut -d' ' -f2 "$work/$name.times" | median)
done

test "$(ls "$work/hs"/B*.pcx | wc -l)" = 40 && test -s "$work/hs/B1.pal"
test "$(ls "$work/loop"/L*.pcx | wc -l)" = 40
printf '%-16s %10s %12s\n' program "median s" "peak MB"
for name in huesmith-batch loop netpbm; do
  awk -v n="$name" -v s="${seconds[$name]}" -v k="${memory[$name]}" \
    'BEGIN { printf "%-16s %10.3f %12.1f\n", n, s, k / 1024 }'
done
awk -v h="${seconds[huesmith-batch]}" -v l="${seconds[loop]}" -v p="${seconds[netpbm]}" \
  'BEGIN { printf "netpbm / huesmith-batch: %.1fx   huesmith-batch / loop: %.2fx\n", p / h, h / l }'
