"""Indexed files written and read by Pillow for the batch command's tests.

    pillow_indexed.py make PATH W H N VALUES [TRANSPARENT]
    pillow_indexed.py dump PATH

make writes a W by H indexed image to PATH in the format its name ends in:
VALUES is one comma-separated list of the N palette entries' red, green and
blue, then the W * H indices; TRANSPARENT, where given, is the transparent
index. A PNG is written at 8 bits, a GIF without Pillow's optimisation.

dump prints Pillow's reading of an indexed file in three lines:
"WIDTH HEIGHT N TRANSPARENT" (TRANSPARENT the index, or -1), the N palette
entries' red, green and blue, and the indices; it fails for an image that is
not indexed.
"""
import sys

from PIL import Image


def make(path, width, height, count, values, transparent=None):
    vals = list(map(int, values.split(",")))
    image = Image.new("P", (width, height))
    image.putpalette(vals[: 3 * count], "RGB")
    image.putdata(vals[3 * count :])
    options = {}
    if transparent is not None:
        options["transparency"] = transparent
    if path.endswith(".png"):
        options["bits"] = 8
    if path.endswith(".gif"):
        options["optimize"] = False
    image.save(path, **options)


def dump(path):
    image = Image.open(path)
    assert image.mode == "P", image.mode
    palette = image.getpalette()
    transparent = image.info.get("transparency", -1)
    if isinstance(transparent, bytes):
        transparent = transparent.index(0) if 0 in transparent else -1
    print(image.width, image.height, len(palette) // 3, transparent)
    print(" ".join(map(str, palette)))
    print(" ".join(map(str, image.getdata())))


def main():
    if len(sys.argv) in (7, 8) and sys.argv[1] == "make":
        transparent = int(sys.argv[7]) if len(sys.argv) == 8 else None
        make(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), sys.argv[6],
             transparent)
    elif len(sys.argv) == 3 and sys.argv[1] == "dump":
        dump(sys.argv[2])
    else:
        sys.exit(__doc__)


main()
