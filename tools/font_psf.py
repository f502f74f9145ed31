"""Reads Linux console fonts (PSF 1 and 2, gzipped) with their Unicode tables."""
import gzip
import struct


def _psf1(data):
    mode, height = data[2], data[3]
    count = 512 if mode & 1 else 256
    glyphs = [data[4 + i * height:4 + (i + 1) * height] for i in range(count)]
    table = {}
    if mode & 6:
        pos, glyph, sequence = 4 + count * height, 0, False
        while pos + 1 < len(data) and glyph < count:
            value = struct.unpack_from('<H', data, pos)[0]
            pos += 2
            if value == 0xFFFF:
                glyph, sequence = glyph + 1, False
            elif value == 0xFFFE:
                sequence = True
            elif not sequence:
                table.setdefault(value, glyph)
    return 8, height, glyphs, table


def _psf2(data):
    _, _, header, flags, count, size, height, width = struct.unpack_from('<8I', data)
    glyphs = [data[header + i * size:header + (i + 1) * size] for i in range(count)]
    table = {}
    if flags & 1:
        pos, glyph, sequence = header + count * size, 0, False
        while pos < len(data) and glyph < count:
            byte = data[pos]
            if byte == 0xFF:
                glyph, sequence, pos = glyph + 1, False, pos + 1
                continue
            if byte == 0xFE:
                sequence, pos = True, pos + 1
                continue
            length = 1 if byte < 0x80 else 2 if byte < 0xE0 else 3 if byte < 0xF0 else 4
            char = data[pos:pos + length].decode('utf-8')
            pos += length
            if not sequence:
                table.setdefault(ord(char), glyph)
    return width, height, glyphs, table


def load(path):
    """Returns (width, height, glyph rows, {code point: glyph index}) of an 8-wide font."""
    data = gzip.open(path).read()
    width, height, glyphs, table = _psf1(data) if data[:2] == b'\x36\x04' else _psf2(data)
    if width != 8:
        raise ValueError(path + ': only 8 pixel wide fonts are read')
    return width, height, glyphs, table
