#!/usr/bin/env bash
# Force of 40 noisy photo-like frames of 1920x1080 (256 distinct colours each,
# about 2.5 MB a file) to the first frame's palette: the batch command with
# -k beside its default run with the outputs under their default names, and
# beside an older build's default run when one is given. Prints the median
# wall time and peak memory (resident set) of each over RUNS runs (default 5),
# and checks that the -k outputs are the default run's, file by file.
# Usage: bench/force40.sh [BUILD_DIR] [RUNS] [OLDER_HUESMITH_BATCH]
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
runs="${2:-5}"
older="${3:-}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$build/tools/huesmith-make-samples" -n 40 -s 1920x1080 "$work" >/dev/null
inputs=("$work"/P*.pcx)
mkdir -p "$work/default" "$work/keep" "$work/older"

. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

names=("force -k" "force")
if [ -n "$older" ]; then names+=("older force"); fi
declare -A seconds memory
for name in "${names[@]}"; do
  : >"$work/times"
  for ((r = 0; r < runs; r++)); do
    case "$name" in
      "force -k") measure "$build/huesmith-batch" force -k -p "${inputs[0]}" -o "$work/keep" "${inputs[@]}" ;;
      "force") measure "$build/huesmith-batch" force -p "${inputs[0]}" -o "$work/default" "${inputs[@]}" ;;
      "older force") measure "$older" force -p "${inputs[0]}" -o "$work/older" "${inputs[@]}" ;;
    esac >>"$work/times"
  done
  seconds[$name]=$(cut -d' ' -f1 "$work/times" | median)
  memory[$name]=$(cut -d' ' -f2 "$work/times" | median)
done

# The -k outputs are the default run's: P01.pcx is F1.pcx, ..., P40.pcx F_.pcx.
labels=(1 2 3 4 5 6 7 8 9 A B C D E F G H I J K L M N O P Q R S T U V W X Y Z '[' '\' ']' '^' '_')
for i in "${!inputs[@]}"; do
  cmp -s "$work/keep/$(basename "${inputs[$i]}")" "$work/default/F${labels[$i]}.pcx"
  if [ -n "$older" ]; then cmp -s "$work/older/F${labels[$i]}.pcx" "$work/default/F${labels[$i]}.pcx"; fi
done

printf '%-14s %10s %12s\n' run "median s" "peak MB"
for name in "${names[@]}"; do
  awk -v n="$name" -v s="${seconds[$name]}" -v k="${memory[$name]}" \
    'BEGIN { printf "%-14s %10.3f %12.1f\n", n, s, k / 1024 }'
done
