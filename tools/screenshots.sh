#!/usr/bin/env bash
# Captures the pictures of the README: the " File" menu dropped down and the
# about box, taken from the real program under Xvfb by the end-to-end tests,
# written to docs/menu.png and docs/about.png.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cmake -S "$root" -B "$root/build" -DHS_E2E=ON >/dev/null
cmake --build "$root/build" -j "$(nproc)" --target huesmith huesmith_e2e
mkdir -p "$root/docs"
HS_SCREENSHOT_DIR="$root/docs" "$root/build/tests/e2e/huesmith_e2e" \
  --gtest_filter='Menu.FileMenuDropsOnAMovementWithItsItemsInOrder:Menu.AboutBoxIsCentredWithItsNameAndDate'
ls -l "$root/docs/menu.png" "$root/docs/about.png"
