"""Fixtures and decodings from Pillow for the image codecs' tests.

    codec_oracle.py make KIND PATH   writes the fixture KIND to PATH
    codec_oracle.py dump PATH        prints Pillow's decoding of the file (its first frame)
    codec_oracle.py rgba PATH        prints Pillow's decoding of the file as 8-bit RGBA

dump prints four lines: "WIDTH HEIGHT MODE TRANSPARENT" (TRANSPARENT the index
Pillow gives, or -1), the palette as six hex digits an entry (empty for a
greyscale image), the pixels as two hex digits each (the indices, or the grey
levels of a greyscale image), and the palette's length. rgba prints "WIDTH HEIGHT" and the pixels as eight
hex digits each (red, green, blue, alpha).
"""
import struct
import sys
import zlib

from PIL import Image


def pattern(width, height, colours):
    """Indices that use every colour and differ from row to row."""
    return [(x * 3 + y * 5 + (x * y) % 7) % colours for y in range(height) for x in range(width)]


def palette_image(width, height, entries, seed=0):
    image = Image.new("P", (width, height))
    palette = []
    for i in range(entries):
        palette += [(i * 37 + seed) % 256, (i * 91 + 17 + seed) % 256, (255 - i * 53) % 256]
    image.putpalette(palette)
    image.putdata(pattern(width, height, entries))
    return image


def make_animation(path):
    """Three frames, each with its own palette (so local tables), a
    transparent index, delays and disposals."""
    frames = [palette_image(12, 7, 5 + 3 * n, seed=40 * n) for n in range(3)]
    frames[0].save(path, save_all=True, append_images=frames[1:], duration=[70, 120, 30],
                   disposal=[1, 2, 1], transparency=3, loop=0, optimize=False)


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def make_index_past_plte(path):
    """A 3 by 1 palette PNG of 2 entries whose last pixel is index 5."""
    header = struct.pack(">IIBBBBB", 3, 1, 8, 3, 0, 0, 0)
    rows = zlib.compress(bytes([0, 0, 1, 5]))
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) +
                  png_chunk(b"PLTE", bytes([9, 9, 9, 200, 100, 0])) + png_chunk(b"IDAT", rows) +
                  png_chunk(b"IEND", b""))


def truecolour_image(width, height, mode):
    """Colours that differ from pixel to pixel and an alpha that runs from 0
    to 255 across the image."""
    image = Image.new("RGBA", (width, height))
    image.putdata([((x * 41 + y * 7) % 256, (x * 13 + y * 59) % 256, (x * y * 5 + 90) % 256,
                    (x * 255 // max(1, width - 1) + y * 31) % 256)
                   for y in range(height) for x in range(width)])
    return image.convert(mode)


FIXTURES = {
    "png-tc-rgb": lambda p: truecolour_image(13, 7, "RGB").save(p),
    "png-tc-rgba": lambda p: truecolour_image(13, 7, "RGBA").save(p),
    "png-tc-la": lambda p: truecolour_image(9, 6, "LA").save(p),
    "png-tc-rgb-trns": lambda p: truecolour_image(6, 4, "RGB").save(p, transparency=(41, 13, 90)),
    "bmp-tc-rgb": lambda p: truecolour_image(13, 7, "RGB").save(p),
    "bmp-tc-rgba": lambda p: truecolour_image(11, 5, "RGBA").save(p),
    "png-p3": lambda p: palette_image(7, 5, 3).save(p, bits=8),
    "png-p3-2bit": lambda p: palette_image(7, 5, 3).save(p),
    "png-p256": lambda p: palette_image(33, 17, 256).save(p),
    "png-p2-1bit": lambda p: palette_image(19, 6, 2).save(p, bits=1),
    "png-p4-2bit": lambda p: palette_image(13, 5, 4).save(p, bits=2),
    "png-p16-4bit": lambda p: palette_image(11, 9, 16).save(p, bits=4),
    "png-trns": lambda p: palette_image(9, 4, 6).save(p, transparency=2),
    "png-grey1": lambda p: Image.frombytes("1", (21, 3), bytes(i * 37 % 256 for i in range(9))).save(p),
    "png-grey8": lambda p: Image.frombytes("L", (16, 4), bytes(range(0, 256, 4))).save(p),
    "png-rgb": lambda p: palette_image(5, 5, 9).convert("RGB").save(p),
    "png-grey-alpha": lambda p: palette_image(5, 5, 9).convert("LA").save(p),
    "png-partial-alpha": lambda p: palette_image(5, 5, 4).save(p, transparency=bytes([0, 128])),
    "png-index-past-plte": make_index_past_plte,
    "png-grey16": lambda p: Image.new("I;16", (4, 4), 1000).save(p),
    "gif-p5": lambda p: palette_image(10, 6, 5).save(p),
    "gif-anim": make_animation,
    "bmp-p3": lambda p: palette_image(7, 5, 3).save(p),
    "bmp-p256": lambda p: palette_image(31, 9, 256).save(p),
    "bmp-1bit": lambda p: Image.frombytes("1", (21, 3), bytes(i * 37 % 256 for i in range(9))).save(p),
}


def dump(path):
    image = Image.open(path)
    image.load()
    if image.mode == "1":
        image = image.convert("L")
    transparent = image.info.get("transparency", -1)
    if not isinstance(transparent, int):
        transparent = -2  # a per-entry alpha table
    palette = image.getpalette() if image.mode == "P" else []
    print(image.width, image.height, image.mode, transparent)
    print(bytes(palette).hex())
    print(image.tobytes().hex())
    print(len(palette) // 3)


def rgba(path):
    image = Image.open(path)
    image.load()
    print(image.width, image.height)
    print(image.convert("RGBA").tobytes().hex())


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "make":
        FIXTURES[sys.argv[2]](sys.argv[3])
    elif len(sys.argv) == 3 and sys.argv[1] == "dump":
        dump(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "rgba":
        rgba(sys.argv[2])
    else:
        sys.exit(__doc__)


main()
