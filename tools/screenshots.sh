#!/usr/bin/env bash
# Makes every picture of the README from the real programs: the screens (the
# " File" menu dropped down, the about box, the file selector, the number
# dialog, an alert, and the work area showing a squeezed image and the image
# it was made from) as the end-to-end tests capture them under Xvfb, and a
# before and after of the samples under Squeeze (in the usual mode, the
# best-quality mode and that mode with dithering) and under Blend from the
# batch command's real outputs. Every picture is a PNG enlarged twice, each pixel a
# sharp 2 by 2 block, so that a page shows it at its own size.
#
#   tools/screenshots.sh [--build DIR] [--no-build] [OUT]
#
# DIR is the build folder (default build/), configured and built first unless
# --no-build says it is built already; OUT is where the pictures go (default
# docs/). The test command writes them into a temporary folder to check that
# this script still runs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
out="$root/docs"
make=1
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --no-build) make=0; shift ;;
    -h | --help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "screenshots.sh: unknown option $1" >&2; exit 2 ;;
    *) out="$1"; shift ;;
  esac
done

readonly SCALE=200%
readonly SCREEN_SIZE=640x400 # the 320 by 200 screen, enlarged
# The selector's picture shows the program's folder: a fixed name keeps it the
# same from run to run (one run at a time, under the lock below).
readonly SHOWN_PARENT=/tmp/huesmith
readonly SHOWN_FOLDER="$SHOWN_PARENT/samples"
# The end-to-end tests that write the screens (HS_SCREENSHOT_DIR), in groups
# run side by side: group name, test filter.
readonly MENU_TESTS='Menu.FileMenuDropsOnAMovementWithItsItemsInOrder:Menu.AboutBoxIsCentredWithItsNameAndDate'
readonly SQUEEZE_TESTS='Operation.SqueezeByKeyboardAloneWritesWhatTheBatchCommandWrites'
readonly ALERT_TESTS='Operation.RefusedImageShowsNotA256ColorPcxAndTheProgramGoesOn'
readonly WORK_AREA_TESTS='Preview.SqueezeShowsItsOutputThenItsInputAndMenusGiveThePictureBack'
readonly OPTIONS_TESTS='Replacing.TheSettingsAreReadAtStartUp'
# The selector of Blend's images with every file marked, in a folder of a
# fixed name too.
readonly MANY_TESTS='ManyImages.BlendOfFortyByCtrlAAndSelect'
readonly MANY_FOLDER="$SHOWN_PARENT/images"

exec 9<"$0"
flock 9

if [ "$make" = 1 ]; then
  cmake -S "$root" -B "$build" -DHS_E2E=ON >/dev/null
  cmake --build "$build" -j "$(nproc)" --target huesmith huesmith-batch huesmith_e2e >/dev/null
fi
e2e="$build/tests/e2e/huesmith_e2e"
batch="$build/huesmith-batch"

work="$(mktemp -d)"
trap 'rm -rf "$work" "$SHOWN_PARENT"' EXIT
rm -rf "$SHOWN_PARENT"
mkdir -p "$out" "$work/shots" "$work/in" "$work/squeeze" "$work/blend" "$work/quality" \
  "$work/dither"

# Writes a PNG without the time stamps ImageMagick adds, so that a picture
# whose pixels did not change stays the same file.
# The last argument is the file written.
png() {
  convert "${@:1:$#-1}" -define png:exclude-chunks=date,time +set date:create \
    +set date:modify "${@: -1}"
}
# Enlarges one image (a capture or a PCX) to a PNG.
enlarge() {
  png "$1" -scale "$SCALE" "$2"
}
# Enlarges several images and sets them side by side, 16 pixels apart,
# centred on one line, on a transparent ground.
side_by_side() {
  local dest="$1" i=0 parts=()
  shift
  for image in "$@"; do
    enlarge "$image" "$work/part$i.png"
    parts+=("$work/part$i.png")
    i=$((i + 1))
  done
  png "${parts[@]}" -background none -gravity west -splice 16x0 -gravity center +append \
    -gravity west -chop 16x0 +repage "$dest"
}

# The screens, from the end-to-end tests.
pids=()
HS_SCREENSHOT_DIR="$work/shots" "$e2e" --gtest_filter="$MENU_TESTS" >"$work/menu.log" 2>&1 &
pids+=($!)
HS_SCREENSHOT_DIR="$work/shots" HS_E2E_FOLDER="$SHOWN_FOLDER" "$e2e" \
  --gtest_filter="$SQUEEZE_TESTS" >"$work/squeeze.log" 2>&1 &
pids+=($!)
HS_SCREENSHOT_DIR="$work/shots" "$e2e" --gtest_filter="$ALERT_TESTS" >"$work/alert.log" 2>&1 &
pids+=($!)
HS_SCREENSHOT_DIR="$work/shots" "$e2e" --gtest_filter="$WORK_AREA_TESTS" >"$work/work-area.log" \
  2>&1 &
pids+=($!)
HS_SCREENSHOT_DIR="$work/shots" "$e2e" --gtest_filter="$OPTIONS_TESTS" >"$work/options.log" 2>&1 &
pids+=($!)
HS_SCREENSHOT_DIR="$work/shots" HS_E2E_FOLDER="$MANY_FOLDER" "$e2e" \
  --gtest_filter="$MANY_TESTS" >"$work/many.log" 2>&1 &
pids+=($!)
failed=0
for pid in "${pids[@]}"; do
  wait "$pid" || failed=1
done
if [ "$failed" != 0 ]; then
  cat "$work"/*.log >&2
  echo "screenshots.sh: an end-to-end test that takes the pictures failed" >&2
  exit 1
fi
enlarge "$work/shots/menu.png" "$out/menu.png"
enlarge "$work/shots/about.png" "$out/about.png"
enlarge "$work/shots/ops-selector.png" "$out/selector.png"
enlarge "$work/shots/many-marked.png" "$out/selector-many.png"
enlarge "$work/shots/ops-number.png" "$out/number.png"
enlarge "$work/shots/ops-alert.png" "$out/alert.png"
enlarge "$work/shots/preview-after.png" "$out/work-area-after.png"
enlarge "$work/shots/preview-before.png" "$out/work-area-before.png"
enlarge "$work/shots/options-menu.png" "$out/options.png"

# Before and after, from the batch command: the gradient squeezed to 32
# colours (in the best-quality mode too, with and without dithering), and the
# gradient blended with two other samples to 64 colours.
cp "$root"/samples/*.pcx "$work/in/"
(cd "$work/in" && "$batch" squeeze -n 32 -o "$work/squeeze" gradient.pcx)
(cd "$work/in" && "$batch" squeeze -q -n 32 -o "$work/quality" gradient.pcx)
(cd "$work/in" && "$batch" squeeze -q --dither -n 32 -o "$work/dither" gradient.pcx)
(cd "$work/in" && "$batch" blend -n 64 -o "$work/blend" gradient.pcx photo2.pcx shapes.pcx)
enlarge "$work/in/gradient.pcx" "$out/squeeze-before.png"
enlarge "$work/squeeze/S1.pcx" "$out/squeeze-after.png"
enlarge "$work/quality/S1.pcx" "$out/squeeze-quality.png"
enlarge "$work/dither/S1.pcx" "$out/squeeze-dither.png"
side_by_side "$out/blend-before.png" "$work/in/gradient.pcx" "$work/in/photo2.pcx" \
  "$work/in/shapes.pcx"
side_by_side "$out/blend-after.png" "$work/blend/B1.pcx" "$work/blend/B2.pcx" \
  "$work/blend/B3.pcx"

# Every picture is there, a PNG of the size it should have.
for name in menu about selector selector-many number alert work-area-after work-area-before options; do
  size="$(identify -format '%m %wx%h' "$out/$name.png")"
  if [ "$size" != "PNG $SCREEN_SIZE" ]; then
    echo "screenshots.sh: $out/$name.png is $size, not PNG $SCREEN_SIZE" >&2
    exit 1
  fi
done
for name in squeeze-before squeeze-after squeeze-quality squeeze-dither blend-before blend-after; do
  identify -format '%m\n' "$out/$name.png" | grep -qx PNG
done
ls -l "$out"/{menu,about,selector,number,alert,work-area-after,work-area-before,options}.png \
  "$out"/{squeeze-before,squeeze-after,squeeze-quality,squeeze-dither,blend-before,blend-after}.png
