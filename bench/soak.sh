#!/usr/bin/env bash
# The soak: SECONDS of random but valid input to the real program under a
# private Xvfb (bench/soak.cpp says what it does and what it checks), on the
# release build with debug information, the default build of the project.
# Prints what was done and the resident memory; exit status 0 when clean.
# Usage: bench/soak.sh SECONDS [SEED] [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:?usage: bench/soak.sh SECONDS [SEED] [BUILD_DIR]}"
seed="${2:-$(date +%s)}"
build="${3:-$root/build}"
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j 6 --target huesmith huesmith_soak
exec "$build/bench/huesmith_soak" "$seconds" "$seed"
