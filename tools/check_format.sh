#!/usr/bin/env bash
# Checks that every tracked C++ source is formatted as .clang-format says;
# prints what differs and fails otherwise. Fix with clang-format -i FILE.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
git ls-files -z -- '*.cpp' '*.hpp' | xargs -0 -n 16 -P "$(nproc)" clang-format --dry-run --Werror
echo "format: every tracked C++ source is formatted"
