#!/usr/bin/env bash
# Time and peak memory of the batch command on large one-colour images (runs
# of 63 black pixels, the largest a PCX window holds and a middle size):
# Force in the default mode, and with -q --dither, which refuses before work
# an image whose buffers pass --max-memory (1G by default) or libimagequant's
# own limits, and otherwise decodes, dithers and encodes the whole image.
#   bench/large_image.sh [path/to/huesmith-batch]   (default build/huesmith-batch)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="${1:-$root/build/huesmith-batch}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
python3 - "$work" <<'PY'
import struct, sys
def pcx(path, w, h):
    head = bytearray(128)
    head[0:4] = bytes([10, 5, 1, 8])
    struct.pack_into('<HHHH', head, 4, 0, 0, w - 1, h - 1)
    head[65] = 1
    struct.pack_into('<H', head, 66, w)
    total = w * h
    runs, rest = divmod(total, 63)
    with open(path, 'wb') as f:
        f.write(head)
        f.write(bytes([0xFF, 0]) * runs)
        if rest:
            f.write(bytes([0xC0 + rest, 0]))
        f.write(bytes([12]) + bytes(768))
pcx(sys.argv[1] + '/w32767.pcx', 32767, 32767)
pcx(sys.argv[1] + '/w23169.pcx', 23169, 23169)
pcx(sys.argv[1] + '/w8192.pcx', 8192, 8192)
PY
printf '0 0 0\n255 255 255\n' >"$work/two.pal"
mkdir -p "$work/out"
run() {
  local what="$1"
  shift
  /usr/bin/time -q -f "%e s %M KB" -o "$work/time" "$bin" "$@" >/dev/null 2>"$work/err" || true
  printf '%-46s %s  %s\n' "$what" "$(cat "$work/time")" "$(head -c 90 "$work/err")"
}
cd "$work"
for image in w8192 w23169 w32767; do
  run "force, default mode, $image" force -k -p two.pal -o out "$image.pcx"
  run "force -q --dither, $image" force -k -q --dither -p two.pal -o out "$image.pcx"
  run "force -q --dither --max-memory 8G, $image" force -k -q --dither --max-memory 8G \
    -p two.pal -o out "$image.pcx"
done
