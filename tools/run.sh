#!/usr/bin/env bash
# Sets up the machine, builds Huesmith and starts it in the folder of samples.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/setup.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j "$(nproc)" --target huesmith huesmith-batch
cd "$root/samples"
exec "$root/build/huesmith"
