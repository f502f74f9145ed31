#!/usr/bin/env bash
# CPU time of the program under Xvfb, as a percentage of one core: sitting
# idle at its main loop on a 320x200 desktop (window factor 1) and on a
# 1920x1080 desktop (factor 5), and while the mouse moves without a pause
# back and forth over the menu bar at factor 5 (titles dropping their menus).
# Usage: bench/idle_cpu.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
build="${1:-build}"
seconds="${2:-10}"
program="$(cd "$build" && pwd)/huesmith"
folder="$(mktemp -d)"
server="" app=""
stop() {
  if [ -n "$app" ]; then kill "$app" 2>/dev/null || true; wait "$app" 2>/dev/null || true; fi
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  app="" server=""
}
trap 'stop; rm -rf "$folder"' EXIT
command -v xdotool >/dev/null || { echo "idle_cpu: needs xdotool" >&2; exit 1; }
ticks=$(getconf CLK_TCK)

# Starts Xvfb with a screen of $1 and the program on it, in $folder.
start() {
  exec 3<> <(:)
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp >/dev/null 2>&1 &
  server=$!
  read -r display <&3
  exec 3<&-
  export DISPLAY=":$display"
  (cd "$folder" && exec "$program") &
  app=$!
  sleep 2 # start-up is not part of the figure
  window="$(xdotool search --onlyvisible --name Huesmith | head -1)"
  eval "$(xdotool getwindowgeometry --shell "$window")"
}

cpu() { awk '{print $14 + $15}' "/proc/$app/stat"; }
# Each thread's CPU ticks, a line "TID TICKS" per thread.
threads() { for t in /proc/"$app"/task/*; do echo "${t##*/} $(awk '{print $14 + $15}' "$t/stat")"; done; }

# Runs "$@" (or sleeps) for about $seconds and prints the program's CPU
# meanwhile, against the time that really passed.
measure() {
  local label="$1" before after start end
  shift
  before=$(cpu) start=$(date +%s.%N)
  threads >"$folder/.threads-before"
  if [ "$#" -gt 0 ]; then "$@"; else sleep "$seconds"; fi
  after=$(cpu) end=$(date +%s.%N)
  threads >"$folder/.threads-after"
  awk -v a="$after" -v b="$before" -v t="$ticks" -v s="$start" -v e="$end" -v l="$label" \
    -v w="$WIDTH" -v h="$HEIGHT" \
    'BEGIN { printf "%s, window %dx%d: %.1f%% of one core over %.1f s\n", l, w, h,
             100 * (a - b) / t / (e - s), e - s }'
  # The same per thread: the main thread first, then Allegro's (its X11 event
  # thread and its timer thread, in the order they were started).
  join "$folder/.threads-before" "$folder/.threads-after" |
    awk -v p="$app" -v t="$ticks" -v s="$start" -v e="$end" \
      '{ printf "  thread %s%s: %.2f%%\n", $1, ($1 == p ? " (main)" : ""),
               100 * ($3 - $2) / t / (e - s) }'
}

# One xdotool command that moves the pointer every 10 ms for $seconds, along
# row 27 of the window (the middle of row 5 of the screen, in the menu bar)
# from one side to the other and back.
sweep() {
  local steps=$((seconds * 100)) words=() i x
  for ((i = 0; i < steps; i++)); do
    x=$(((i * 16) % 3200))
    [ "$x" -ge 1600 ] && x=$((3199 - x))
    words+=(mousemove $((X + x)) $((Y + 27)) sleep 0.01)
  done
  xdotool "${words[@]}"
}

start 320x200
measure "idle, factor 1"
stop

start 1920x1080
measure "idle, factor 5"
measure "mouse moving over the menu bar, factor 5" sweep
stop
