#!/usr/bin/env python3
"""Generates the three built-in font records (data/font_*.cpp, data/font_builtin.hpp).

The 8x8 and 8x16 fonts take printable ASCII, ISO 8859-1 and the letters and
symbols at 128 to 159 from the console fonts Uni2-VGA8 and Uni2-VGA16 of
Debian's console-setup-linux package (see data/FONTS.md); the symbols at 1 to
31 and the glyphs those fonts lack are drawn below. The 6x6 font is drawn
below in full. Run from the repository root:

    python3 tools/font_gen.py [--fonts DIR]

The generated files are committed; the build does not run this script.
"""
import argparse
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import font_psf  # noqa: E402

# Codes 128 to 159: the letters and marks of the Windows Latin-1 page where it
# has them, further accented letters in its gaps.
HIGH = '€Ł‚ƒ„…†‡ˆ‰Š‹ŒłŽČč‘’“”•–—˜™š›œıžŸ'
assert len(HIGH) == 32

# Symbols at 1 to 31 taken from the console font where it has them.
SOURCE_SYMBOLS = {1: '↑', 2: '↓', 3: '→', 4: '←', 9: '♦', 10: '●', 11: '○', 12: '■',
                  29: '☺', 30: '♥', 31: '♪', 127: '⌂'}

# ---------------------------------------------------------------------------
# Drawn glyphs of the 8 pixel wide fonts, 8 rows each, baseline on row 6.
# ---------------------------------------------------------------------------

DRAWN8 = {
    5: ['........',
        '...##...',
        '..####..',
        '.######.',
        '########',
        '........',
        '........',
        '........'],
    6: ['........',
        '########',
        '.######.',
        '..####..',
        '...##...',
        '........',
        '........',
        '........'],
    7: ['##....##',
        '.##..##.',
        '..####..',
        '...##...',
        '..####..',
        '.##..##.',
        '##....##',
        '........'],
    8: ['.......#',
        '......##',
        '.....##.',
        '#...##..',
        '##.##...',
        '.###....',
        '..#.....',
        '........'],
    13: ['........',
         '.######.',
         '.#....#.',
         '.#....#.',
         '.#....#.',
         '.#....#.',
         '.######.',
         '........'],
    # 14 and 15 side by side: a painter's palette with three dabs of paint
    # and the thumb hole.
    14: ['....####',
         '..##....',
         '.#.##.##',
         '#..##.##',
         '#.......',
         '#.##....',
         '.#.##...',
         '..######'],
    15: ['#####...',
         '.....##.',
         '......#.',
         '..###..#',
         '.#...#.#',
         '..###..#',
         '......#.',
         '######..'],
    26: ['########',
         '.#....#.',
         '..#..#..',
         '...##...',
         '..#..#..',
         '.#.##.#.',
         '########',
         '........'],
    27: ['###.....',
         '#..#....',
         '#...####',
         '#......#',
         '#......#',
         '#......#',
         '########',
         '........'],
    28: ['#####...',
         '#...##..',
         '#...#.#.',
         '#...####',
         '#......#',
         '#......#',
         '########',
         '........'],
}

# Glyphs that the 8x8 console font lacks.
DRAWN8_MISSING = {
    '…': ['........',
          '........',
          '........',
          '........',
          '........',
          '........',
          '##.##.##',
          '........'],
    '†': ['...##...',
          '...##...',
          '.######.',
          '...##...',
          '...##...',
          '...##...',
          '...##...',
          '........'],
    '‡': ['...##...',
          '.######.',
          '...##...',
          '...##...',
          '...##...',
          '.######.',
          '...##...',
          '........'],
    'ˆ': ['...##...',
          '..####..',
          '.##..##.',
          '........',
          '........',
          '........',
          '........',
          '........'],
    '‰': ['##...#..',
          '##..#...',
          '...#....',
          '..#.....',
          '.#......',
          '#..##.##',
          '...##.##',
          '........'],
}

# ---------------------------------------------------------------------------
# The 6x6 font: five columns drawn, the sixth left blank as spacing. Capitals
# fill rows 0 to 4 (the baseline is row 4), small letters rows 1 to 4 with
# ascenders on row 0, descenders take row 5.
# ---------------------------------------------------------------------------

SIX = r'''
 32    !     "     #     $     %     &     '     (     )     *
..... ..#.. .#.#. .#.#. .#### ##..# .#... ..#.. ...#. .#... .....
..... ..#.. .#.#. ##### #.#.. ##.#. #.#.. ..#.. ..#.. ..#.. #.#.#
..... ..#.. ..... .#.#. .###. ..#.. .#.#. ..... ..#.. ..#.. .###.
..... ..... ..... ##### ..#.# .#.## #..#. ..... ..#.. ..#.. #.#.#
..... ..#.. ..... .#.#. ####. #..## .##.# ..... ...#. .#... .....
..... ..... ..... ..... ..#.. ..... ..... ..... ..... ..... .....
 +     ,     -     .     /     0     1     2     3     4
..... ..... ..... ..... ....# .###. ..#.. .###. ####. ...#.
..#.. ..... ..... ..... ...#. #..## .##.. #...# ....# ..##.
##### ..... .###. ..... ..#.. #.#.# ..#.. ..##. .###. .#.#.
..#.. ..... ..... ..... .#... ##..# ..#.. .#... ....# #####
..... ..#.. ..... ..#.. #.... .###. .###. ##### ####. ...#.
..... .#... ..... ..... ..... ..... ..... ..... ..... .....
 5     6     7     8     9     :     ;     <     =     >
##### .###. ##### .###. .###. ..... ..... ...#. ..... .#...
#.... #.... ....# #...# #...# ..#.. ..#.. ..#.. ##### ..#..
####. ####. ...#. .###. .#### ..... ..... .#... ..... ...#.
....# #...# ..#.. #...# ....# ..#.. ..#.. ..#.. ##### ..#..
####. .###. ..#.. .###. .###. ..... ..#.. ...#. ..... .#...
..... ..... ..... ..... ..... ..... .#... ..... ..... .....
 ?     @     A     B     C     D     E     F     G     H
.###. .###. .###. ####. .#### ####. ##### ##### .#### #...#
#...# #.### #...# #...# #.... #...# #.... #.... #.... #...#
..##. #.#.# ##### ####. #.... #...# ####. ####. #..## #####
..... #.##. #...# #...# #.... #...# #.... #.... #...# #...#
..#.. .###. #...# ####. .#### ####. ##### #.... .#### #...#
..... ..... ..... ..... ..... ..... ..... ..... ..... .....
 I     J     K     L     M     N     O     P     Q     R
.###. ..### #...# #.... #...# #...# .###. ####. .###. ####.
..#.. ...#. #..#. #.... ##.## ##..# #...# #...# #...# #...#
..#.. ...#. ###.. #.... #.#.# #.#.# #...# ####. #.#.# ####.
..#.. #..#. #..#. #.... #...# #..## #...# #.... #..#. #..#.
.###. .##.. #...# ##### #...# #...# .###. #.... .##.# #...#
..... ..... ..... ..... ..... ..... ..... ..... ..... .....
 S     T     U     V     W     X     Y     Z     [     \
.#### ##### #...# #...# #...# #...# #...# ##### .###. #....
#.... ..#.. #...# #...# #...# .#.#. .#.#. ...#. .#... .#...
.###. ..#.. #...# #...# #.#.# ..#.. ..#.. ..#.. .#... ..#..
....# ..#.. #...# .#.#. ##.## .#.#. ..#.. .#... .#... ...#.
####. ..#.. .###. ..#.. #...# #...# ..#.. ##### .###. ....#
..... ..... ..... ..... ..... ..... ..... ..... ..... .....
 ]     ^     _     `     a     b     c     d     e     f
.###. ..#.. ..... .#... ..... #.... ..... ....# ..... ..##.
...#. .#.#. ..... ..#.. .###. ####. .#### .#### .###. .#...
...#. #...# ..... ..... #...# #...# #.... #...# ##### ####.
...#. ..... ..... ..... #..## #...# #.... #...# #.... .#...
.###. ..... ..... ..... .##.# ####. .#### .#### .#### .#...
..... ..... ##### ..... ..... ..... ..... ..... ..... .....
 g     h     i     j     k     l     m     n     o     p
..... #.... ..#.. ...#. #.... .##.. ..... ..... ..... .....
.#### ####. ..... ..... #..#. ..#.. ##.#. ####. .###. ####.
#...# #...# .##.. ..##. ###.. ..#.. #.#.# #...# #...# #...#
.#### #...# ..#.. ...#. #.#.. ..#.. #.#.# #...# #...# ####.
....# #...# .###. ...#. #..#. .###. #.#.# #...# .###. #....
.###. ..... ..... .##.. ..... ..... ..... ..... ..... #....
 q     r     s     t     u     v     w     x     y     z
..... ..... ..... .#... ..... ..... ..... ..... ..... .....
.#### #.##. .#### ####. #...# #...# #...# #..#. #...# #####
#...# ##..# ##... .#... #...# #...# #.#.# .##.. #...# ...#.
.#### #.... ...## .#..# #...# .#.#. #.#.# .##.. .#### .#...
....# #.... ####. ..##. .#### ..#.. .#.#. #..#. ....# #####
....# ..... ..... ..... ..... ..... ..... ..... .###. .....
 {     |     }     ~     127
...## ..#.. ##... ..... ..#..
..#.. ..#.. ..#.. .#..# .#.#.
.##.. ..#.. ..##. #.##. #...#
..#.. ..#.. ..#.. ..... #...#
...## ..#.. ##... ..... #####
..... ..#.. ..... ..... .....
 1     2     3     4     5     6     7     8     9     10
..#.. ..#.. ..#.. ..#.. ..... ..... #...# ..... ..#.. .###.
.###. ..#.. ...#. .#... ..#.. ##### .#.#. ....# .###. #####
#.#.# ..#.. ##### ##### .###. .###. ..#.. ...#. ##### #####
..#.. #.#.# ...#. .#... ##### ..#.. .#.#. #.#.. .###. #####
..#.. .###. ..#.. ..#.. ..... ..... #...# .#... ..#.. .###.
..... ..#.. ..... ..... ..... ..... ..... ..... ..... .....
 11    12    13    26    27    28    29    30    31
.###. ..... ..... ##### ##... ###.. .#.#. .#.#. ..##.
#...# ####. ####. .#.#. ##### #.##. ..... ##### ..#.#
#...# ####. #..#. ..#.. #...# #...# #...# ##### ..#..
#...# ####. #..#. .#.#. #...# #...# .###. .###. .##..
.###. ####. ####. ##### ##### ##### ..... ..#.. .##..
..... ..... ..... ..... ..... ..... ..... ..... .....
 161   162   163   164   165   166   167   169   170   171
..#.. ..#.. ..##. #...# #...# ..#.. .#### .###. .##.. .....
..... .#### .#..# .###. .#.#. ..#.. #.#.. #.### #.#.. ..#.#
..#.. #.#.. ###.. .#.#. ..#.. ..... .#.#. ##..# .##.. .#.#.
..#.. .#### .#... .###. ##### ..#.. ..#.# #.### ..... ..#.#
..#.. ..#.. ##### #...# ..#.. ..#.. ####. .###. ###.. .....
..... ..... ..... ..... ..... ..... ..... ..... ..... .....
 172   174   176   177   178   179   181   182   183   184
..... .###. .#... ..#.. ##... ###.. ..... .#### ..... .....
##### ###.# #.#.. ##### ..#.. ..#.. #..#. ###.# ..... .....
....# ###.# .#... ..#.. .#... .##.. #..#. .##.# ..#.. .....
..... ##.## ..... ..... ###.. ###.. #..#. ..#.# ..... .....
..... .###. ..... ##### ..... ..... ###.# ..#.# ..... ..#..
..... ..... ..... ..... ..... ..... #.... ..... ..... .##..
 185   186   187   188   189   190   191   198   199   208
.#... .#... ..... #..#. #..#. ##.#. ..#.. .#### .#### .###.
##... #.#.. #.#.. #.#.. #.#.. .##.. ..... #.#.. #.... .#..#
.#... .#... .#.#. .#.#. .#.## ####. .##.. ####. #.... ###.#
###.. ..... #.#.. #.### #..#. .#.## #...# #.#.. #.... .#..#
..... ###.. ..... ...#. ...## ...#. .###. #.### .#### .###.
..... ..... ..... ..... ..... ..... ..... ..... ..#.. .....
 215   216   222   223   230   231   240   247   248   254
..... .#### #.... .##.. ..... ..... .##.. ..#.. ..... #....
.#.#. #..## ####. #..#. .#.#. ..... ...#. ..... ..... ####.
..#.. #.#.# #...# #.#.. #.### .#### .#### ##### .#### #...#
.#.#. ##..# ####. #..#. #.#.. #.... #...# ..... #.#.# ####.
..... ####. #.... #.##. .#.## .#### .###. ..#.. ####. #....
..... ..... ..... ..... ..... .##.. ..... ..... ..... #....
 128   129   130   131   132   133   134   135   137   139
..### .#... ..... ...## ..... ..... ..#.. ..#.. ##..# .....
.#... .#.#. ..... ..#.. ..... ..... ##### ##### ##.#. ...#.
####. .##.. ..... .###. ..... ..... ..#.. ..#.. ..#.. ..#..
.#... ##... ..... ..#.. ..... ..... ..#.. ##### .#... ...#.
..### .#### ..#.. ..#.. .#.#. #.#.# ..#.. ..#.. #.#.# .....
..... ..... .#... .#... #.#.. ..... ..... ..... ..... .....
 140   141   145   146   147   148   149   150   151   153
.#### ..#.. .#... ..#.. #.#.. .#.#. ..... ..... ..... ###.#
#.#.. ..##. ..#.. .#... .#.#. #.#.. ..#.. ..... ..... .#.##
#.### .##.. ..... ..... ..... ..... .###. ####. ##### .#.#.
#.#.. ..#.. ..... ..... ..... ..... ..#.. ..... ..... .....
.#### .###. ..... ..... ..... ..... ..... ..... ..... .....
..... ..... ..... ..... ..... ..... ..... ..... ..... .....
 155   156   157
..... ..... .....
.#... .#### .....
..#.. #.#.. .##..
.#... #.### ..#..
..... .#### .###.
..... ..... .....
'''

# Accented letters of the 6x6 font: a base shape under a one-row mark on row 0.
# Capitals shrink to four rows (1 to 4); small letters shrink to three rows (2
# to 4, y to 2 to 5), leaving row 1 clear between mark and letter.
CAPS4 = {
    'A': ['.###.', '#...#', '#####', '#...#'],
    'C': ['.####', '#....', '#....', '.####'],
    'E': ['#####', '####.', '#....', '#####'],
    'I': ['.###.', '..#..', '..#..', '.###.'],
    'N': ['##..#', '#.#.#', '#.#.#', '#..##'],
    'O': ['.###.', '#...#', '#...#', '.###.'],
    'U': ['#...#', '#...#', '#...#', '.###.'],
    'Y': ['#...#', '.#.#.', '..#..', '..#..'],
    'S': ['.####', '##...', '...##', '####.'],
    'Z': ['#####', '..##.', '.##..', '#####'],
}
SMALL3 = {
    'a': ['.###.', '#..#.', '.##.#'],
    'c': ['.####', '#....', '.####'],
    'i': ['.##..', '..#..', '.###.'],
    'n': ['####.', '#...#', '#...#'],
    'o': ['.###.', '#...#', '.###.'],
    'u': ['#...#', '#...#', '.####'],
    's': ['.####', '..#..', '####.'],
    'z': ['####.', '..#..', '.####'],
    'y': ['#...#', '.####', '....#', '.###.'],
}
# e keeps its four rows: three cannot hold its bar and opening. Its marks sit
# at the corners, clear of its top.
E4 = ['.###.', '#####', '#....', '.####']
E_MARKS = {'grave': '#....', 'acute': '....#', 'circ': '.#.#.', 'diaer': '#...#'}
MARKS = {'grave': '.#...', 'acute': '...#.', 'circ': '.#.#.', 'tilde': '##.##',
         'diaer': '#...#', 'ring': '..#..', 'caron': '..#..'}
BLANK5 = '.....'

ACCENTED = {
    'À': ('A', 'grave'), 'Á': ('A', 'acute'), 'Â': ('A', 'circ'), 'Ã': ('A', 'tilde'),
    'Ä': ('A', 'diaer'), 'È': ('E', 'grave'), 'É': ('E', 'acute'), 'Ê': ('E', 'circ'),
    'Ë': ('E', 'diaer'), 'Ì': ('I', 'grave'), 'Í': ('I', 'acute'), 'Î': ('I', 'circ'),
    'Ï': ('I', 'diaer'), 'Ñ': ('N', 'tilde'), 'Ò': ('O', 'grave'), 'Ó': ('O', 'acute'),
    'Ô': ('O', 'circ'), 'Õ': ('O', 'tilde'), 'Ö': ('O', 'diaer'), 'Ù': ('U', 'grave'),
    'Ú': ('U', 'acute'), 'Û': ('U', 'circ'), 'Ü': ('U', 'diaer'), 'Ý': ('Y', 'acute'),
    'Š': ('S', 'caron'), 'Ž': ('Z', 'caron'), 'Č': ('C', 'caron'), 'Ÿ': ('Y', 'diaer'),
    'à': ('a', 'grave'), 'á': ('a', 'acute'), 'â': ('a', 'circ'), 'ã': ('a', 'tilde'),
    'ä': ('a', 'diaer'), 'å': ('a', 'ring'), 'è': ('e', 'grave'), 'é': ('e', 'acute'),
    'ê': ('e', 'circ'), 'ë': ('e', 'diaer'), 'ì': ('i', 'grave'), 'í': ('i', 'acute'),
    'î': ('i', 'circ'), 'ï': ('i', 'diaer'), 'ñ': ('n', 'tilde'), 'ò': ('o', 'grave'),
    'ó': ('o', 'acute'), 'ô': ('o', 'circ'), 'õ': ('o', 'tilde'), 'ö': ('o', 'diaer'),
    'ù': ('u', 'grave'), 'ú': ('u', 'acute'), 'û': ('u', 'circ'), 'ü': ('u', 'diaer'),
    'š': ('s', 'caron'), 'ž': ('z', 'caron'), 'č': ('c', 'caron'), 'ý': ('y', 'acute'),
    'ÿ': ('y', 'diaer'),
}
# Six-row glyphs of the 6x6 font that are not in the table above.
SIX_EXTRA = {
    'Å': ['..#..', '.#.#.', '#...#', '#####', '#...#', BLANK5],
    'Ç': ['.####', '#....', '#....', '#....', '.####', '.##..'],
    '¨': ['.#.#.'] + [BLANK5] * 5,
    '¯': ['#####'] + [BLANK5] * 5,
    '´': ['...#.', '..#..'] + [BLANK5] * 4,
    '\xa0': [BLANK5] * 6,
    '\xad': [BLANK5, BLANK5, '.###.', BLANK5, BLANK5, BLANK5],
    'ˆ': ['..#..', '.#.#.'] + [BLANK5] * 4,
    '˜': ['.#.#.', '#.#..'] + [BLANK5] * 4,
}

FONT_SPECS = [
    # name, cell w, cell h, size, baseline, words 42..48, words 54..64, flags
    ('8x8', '8x8 system font', 8, 8, 9, 6, (6, 4, 1, 1), (1, 3, 1, 1, 21845, 21845), 9),
    ('8x16', '8x16 system font', 8, 16, 10, 13, (11, 8, 2, 2), (1, 7, 1, 1, 21845, 21845), 8),
    ('6x6', '6x6 system font', 6, 6, 8, 4, (4, 3, 1, 1), (0, 3, 1, 1, 21845, -21846), 8),
]


def rows_of(strings):
    return [int(s.replace('.', '0').replace('#', '1').ljust(8, '0'), 2) for s in strings]


def code_of(char):
    """The font code of a Unicode character: Latin-1 itself, or its place at 128 to 159."""
    if ord(char) < 256:
        return ord(char)
    return 128 + HIGH.index(char)


def char_of(code):
    return HIGH[code - 128] if 128 <= code < 160 else chr(code)


def parse_six():
    """The glyphs of SIX by code. A block's header names its glyphs: a character
    stands for itself, a number of two or more digits for a code;
    in a block that starts with 1 every number is a code."""
    glyphs = {}
    lines = [line for line in SIX.split('\n') if line.strip()]
    for start in range(0, len(lines), 7):
        header = lines[start].ljust(6 * 11)
        names = [header[6 * k + 1:6 * k + 6].strip() for k in range(len(header) // 6)]
        names = [name for name in names if name]
        numbers = names[0] == '1'
        for k, name in enumerate(names):
            code = int(name) if name.isdigit() and (numbers or len(name) > 1) else ord(name)
            glyphs[code] = [lines[start + 1 + r][6 * k:6 * k + 5] for r in range(6)]
    return glyphs


def segment_digit(value, width, height, gaps):
    """A seven-segment digit of the given box, top-left at (0, 0)."""
    segments = ['abcdef', 'bc', 'abdeg', 'abcdg', 'bcfg', 'acdfg', 'acdefg', 'abc',
                'abcdefg', 'abcdfg'][value]
    grid = [[0] * width for _ in range(height)]
    mid = height // 2
    lo, hi = (1, width - 2) if gaps else (0, width - 1)

    def hline(y):
        for x in range(lo, hi + 1):
            grid[y][x] = 1

    def vline(x, y1, y2):
        for y in range(y1, y2 + 1):
            grid[y][x] = 1
    top1, top2 = (1, mid - 1) if gaps else (0, mid)
    bot1, bot2 = (mid + 1, height - 2) if gaps else (mid, height - 1)
    for s in segments:
        if s == 'a': hline(0)
        if s == 'g': hline(mid)
        if s == 'd': hline(height - 1)
        if s == 'f': vline(0, top1, top2)
        if s == 'b': vline(width - 1, top1, top2)
        if s == 'e': vline(0, bot1, bot2)
        if s == 'c': vline(width - 1, bot1, bot2)
    return [''.join('#' if v else '.' for v in row) for row in grid]


def place(strings, height, top, left=0):
    """Strings placed into a cell of the given height from row top, column left."""
    rows = [0] * height
    for r, s in enumerate(strings):
        rows[top + r] = rows_of(['.' * left + s])[0]
    return rows


def psf_glyph(font, char, height, top=0):
    width, h, glyphs, table = font
    if ord(char) not in table:
        return None
    data = glyphs[table[ord(char)]]
    rows = [0] * height
    for r in range(min(h, height - top)):
        rows[top + r] = data[r]
    return rows


def build_eight(path, height, small):
    """The 256 glyphs of an 8 pixel wide font, as rows of 8-bit values."""
    font = font_psf.load(path)
    small_font = font_psf.load(small) if small else None
    top = 0 if height == 8 else 5  # where an 8-row drawing sits in the cell
    glyphs = [[0] * height for _ in range(256)]
    for code in list(range(32, 127)) + list(range(128, 256)):
        rows = psf_glyph(font, char_of(code), height)
        if rows is None and char_of(code) in DRAWN8_MISSING:
            rows = place(DRAWN8_MISSING[char_of(code)], height, top)
        if rows is None:
            raise SystemExit('no glyph for %r in %s' % (char_of(code), path))
        glyphs[code] = rows
    for code, char in SOURCE_SYMBOLS.items():
        rows = psf_glyph(font, char, height)
        if rows is None and small_font:
            rows = psf_glyph(small_font, char, height, top)
        if rows is None:
            raise SystemExit('no glyph for %r' % char)
        glyphs[code] = rows
    for code, strings in DRAWN8.items():
        glyphs[code] = place(strings, height, top)
    for value in range(10):
        if height == 8:
            glyphs[16 + value] = place(segment_digit(value, 6, 7, True), height, 0, 1)
        else:
            glyphs[16 + value] = place(segment_digit(value, 6, 11, True), height, 2, 1)
    return glyphs


def build_six():
    table = parse_six()
    glyphs = [[0] * 6 for _ in range(256)]
    for code, strings in table.items():
        glyphs[code] = rows_of(strings)
    for char, (base, mark) in ACCENTED.items():
        if base == 'e':
            glyphs[code_of(char)] = rows_of([E_MARKS[mark]] + E4 + [BLANK5])
            continue
        if base in CAPS4:
            body = CAPS4[base] + [BLANK5]
        else:
            body = ([BLANK5] + SMALL3[base] + [BLANK5])[:5]
        glyphs[code_of(char)] = rows_of([MARKS[mark]] + body)
    for char, strings in SIX_EXTRA.items():
        glyphs[code_of(char)] = rows_of(strings)
    for value in range(10):
        glyphs[16 + value] = rows_of(segment_digit(value, 4, 5, False) + ['....'])
    logo = ['...#######..', '.##.......#.', '#..##.##...#', '#......###.#', '.#.##.....#.',
            '..#######...']
    glyphs[14] = rows_of([row[:6] for row in logo])
    glyphs[15] = rows_of([row[6:] for row in logo])
    missing = [c for c in range(1, 256) if c not in (32, 160) and not any(glyphs[c])
               and c not in table]
    if missing:
        raise SystemExit('6x6 font lacks codes %s' % missing)
    return glyphs


def bitmap_of(glyphs, cell_w, height):
    """The glyph bitmap: all glyphs side by side, rows top to bottom, bit 7 leftmost."""
    form_width = 256 * cell_w // 8
    out = bytearray(form_width * height)
    for code, rows in enumerate(glyphs):
        for r in range(height):
            for k in range(cell_w):
                if rows[r] >> (7 - k) & 1:
                    x = code * cell_w + k
                    out[r * form_width + (x >> 3)] |= 0x80 >> (x & 7)
    return bytes(out), form_width


def record_of(spec, glyphs):
    key, name, cell_w, cell_h, size, baseline, words1, words2, flags = spec
    bitmap, form_width = bitmap_of(glyphs, cell_w, cell_h)
    table = 88 + 2 * 257
    header = struct.pack('<hh32shhh4hhh6hhIIIhhI', 1, size, name.encode(), 0, 255, baseline,
                         *words1, cell_w, cell_w, *words2, flags, 88, 88, table, form_width,
                         cell_h, 0)
    offsets = struct.pack('<257h', *[k * cell_w for k in range(257)])
    return header + offsets + bitmap


def write_cpp(path, key, record, source):
    name = 'font_%s_record' % key.lower()
    # NOTE: every line stays within the 100 columns of .clang-format.
    lines = ['// Generated by tools/font_gen.py; do not edit.', '// Source: %s.' % source,
             '// The built-in %s font as a stored font record: header, offset table, glyph bitmap.'
             % key,
             '#include "data/font_builtin.hpp"', '',
             'alignas(2) uint8_t %s[FONT_%s_RECORD_SIZE] = {' % (name, key.upper())]
    for i in range(0, len(record), 16):
        lines.append('    ' + ' '.join('0x%02x,' % b for b in record[i:i + 16]))
    lines.append('};')
    with open(path, 'w') as out:
        out.write('\n'.join(lines) + '\n')


def write_header(path, sizes, sources):
    lines = ['// Generated by tools/font_gen.py; do not edit.', '// Source: %s.' % sources,
             '// The three built-in fonts as stored font records, installed in this order',
             '// with font_install at start-up (gfx/font.hpp).',
             '#pragma once', '#include <cstdint>', '']
    for key, size in sizes:
        lines.append('constexpr int FONT_%s_RECORD_SIZE = %d;' % (key.upper(), size))
    lines.append('')
    for key, _ in sizes:
        lines.append('extern uint8_t font_%s_record[FONT_%s_RECORD_SIZE];'
                     % (key.lower(), key.upper()))
    with open(path, 'w') as out:
        out.write('\n'.join(lines) + '\n')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--fonts', default='/usr/share/consolefonts')
    parser.add_argument('--out', default='data')
    args = parser.parse_args()
    vga8 = os.path.join(args.fonts, 'Uni2-VGA8.psf.gz')
    vga16 = os.path.join(args.fonts, 'Uni2-VGA16.psf.gz')
    built = {'8x8': (build_eight(vga8, 8, None), 'Uni2-VGA8 (console-setup-linux) and drawn glyphs'),
             '8x16': (build_eight(vga16, 16, vga8),
                      'Uni2-VGA16, Uni2-VGA8 (console-setup-linux) and drawn glyphs'),
             '6x6': (build_six(), 'the glyphs drawn in tools/font_gen.py')}
    sizes = []
    for spec in FONT_SPECS:
        glyphs, source = built[spec[0]]
        record = record_of(spec, glyphs)
        write_cpp(os.path.join(args.out, 'font_%s.cpp' % spec[0]), spec[0], record, source)
        sizes.append((spec[0], len(record)))
    write_header(os.path.join(args.out, 'font_builtin.hpp'), sizes,
                 'console-setup-linux fonts and drawn glyphs')


if __name__ == '__main__':
    main()
