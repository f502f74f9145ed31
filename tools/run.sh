#!/usr/bin/env bash
# Sets up the machine, builds Huesmith and starts it in the folder of samples.
# It builds what `cmake --install build` installs (the two programs, the icon,
# the compressed manual pages and documents), not the tests and benchmarks.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/setup.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j "$(nproc)" --target huesmith-install-set
cd "$root/samples"
exec "$root/build/huesmith"
