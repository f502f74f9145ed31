#!/usr/bin/env bash
# CPU time of the program sitting idle at its main loop, under Xvfb, as a
# percentage of one core. Usage: bench/idle_cpu.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
build="${1:-build}"
seconds="${2:-10}"
program="$(cd "$build" && pwd)/huesmith"
folder="$(mktemp -d)"
trap 'kill "$app" 2>/dev/null; wait "$app" 2>/dev/null; kill "$server" 2>/dev/null; rm -rf "$folder"' EXIT

exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 320x200x24 -nolisten tcp >/dev/null 2>&1 &
server=$!
read -r display <&3
export DISPLAY=":$display"

cd "$folder"
"$program" &
app=$!
sleep 2 # start-up is not part of the figure
ticks=$(getconf CLK_TCK)
read_cpu() { awk '{print $14 + $15}' "/proc/$app/stat"; }
before=$(read_cpu)
sleep "$seconds"
after=$(read_cpu)
awk -v a="$after" -v b="$before" -v t="$ticks" -v s="$seconds" \
  'BEGIN { printf "idle CPU: %.1f%% of one core over %d s\n", 100 * (a - b) / t / s, s }'
