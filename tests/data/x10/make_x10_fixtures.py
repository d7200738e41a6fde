#!/usr/bin/python3
"""Writes the X10 fixtures of this folder: NAME.xwd, an X10 (file version 6)
dump of a known picture, and NAME.ppm, the picture's expected colours as a
binary PPM.

Nothing here comes from the project's own reader or writer: the files are
laid out from the X10 dump form's rules alone, so that the readers can be
checked against pictures made otherwise.

  - a 40-byte header of big-endian numbers: header_size, file_version (6),
    display_type, display_planes, pixmap_format (0 planes, 1 packed),
    pixmap_width, pixmap_height as 32-bit words, then window_width,
    window_height, window_x, window_y, window_bdrwidth and window_ncolors
    as 16-bit words; header_size counts a window name stored after it;
  - window_ncolors colour entries of four big-endian 16-bit words: pixel,
    red, green, blue (a reader keeps the high byte of each intensity);
  - packed form: each row is the row's pixel values, display_planes bits
    each, leftmost pixel in the most significant bits, padded to 32 bits;
  - plane form: display_planes planes one after the other, the first plane
    the least significant bit of every pixel, each plane a row of one bit
    per pixel (most significant bit first) padded to 32 bits, row by row;
  - without a colour map, display_type 0 or 1 means a grey ramp of the
    depth: value v shows as v * 255 / (2^planes - 1).

Padding bits are written as ones, so that a reader which takes them for
pixels shows it. Run from anywhere: `python3 make_x10_fixtures.py`; the
committed outputs are the fixtures.
"""

import os
import struct

WIDTH, HEIGHT = 37, 11  # an odd width: no row ends on a byte, unit or pad

X10_PLANES, X10_PACKED = 0, 1
STATIC_GRAY, GRAY_SCALE, PSEUDO_COLOR = 0, 1, 3


def picture(x, y, planes):
    """The known picture: a pixel value of `planes` bits for each position,
    a diagonal ramp with a second pattern folded in, so that a swapped
    plane, a shifted row or a misread bit order changes what is shown."""
    levels = 1 << planes
    return (x + 3 * y + (x * y) // 5) % levels


def colour_map(count):
    """count entries (red, green, blue) of 16 bits, distinct in their high
    bytes, each with a low byte that a reader must drop, not round."""
    entries = []
    for i in range(count):
        red = (i * 255 // max(count - 1, 1)) & 0xFF
        green = (255 - i * 97) & 0xFF
        blue = (i * 53 + 40) & 0xFF
        entries.append((red << 8 | 0xC3, green << 8 | 0x80, blue << 8 | 0x7F))
    return entries


def pad_to_words(bits):
    """A bit string (list of 0/1) padded with ones to whole 32-bit words,
    as bytes."""
    bits = bits + [1] * (-len(bits) % 32)
    out = bytearray()
    for i in range(0, len(bits), 8):
        byte = 0
        for bit in bits[i:i + 8]:
            byte = byte << 1 | bit
        out.append(byte)
    return bytes(out)


def value_bits(value, planes):
    return [(value >> (planes - 1 - k)) & 1 for k in range(planes)]


def packed_rows(values, planes):
    data = bytearray()
    for row in values:
        bits = []
        for value in row:
            bits += value_bits(value, planes)
        data += pad_to_words(bits)
    return bytes(data)


def plane_rows(values, planes):
    data = bytearray()
    for plane in range(planes):  # least significant plane first
        for row in values:
            data += pad_to_words([(value >> plane) & 1 for value in row])
    return bytes(data)


def header(fixture, ncolors, name_bytes):
    return struct.pack(
        ">IIIiIiihhhhhh",
        40 + len(name_bytes), 6, fixture["display_type"], fixture["planes"],
        fixture["format"], WIDTH, HEIGHT, WIDTH, HEIGHT, 0, 0, 0, ncolors)


def expected_colour(value, fixture, entries):
    if entries:
        red, green, blue = entries[value]
        return (red >> 8, green >> 8, blue >> 8)
    grey = value * 255 // ((1 << fixture["planes"]) - 1)
    return (grey, grey, grey)


def write_fixture(folder, fixture):
    planes = fixture["planes"]
    entries = colour_map(fixture["colours"]) if fixture["colours"] else []
    # every value names a colour: a map shorter than the depth allows
    # bounds the picture's values
    levels = len(entries) if entries else 1 << planes
    values = [[picture(x, y, planes) % levels for x in range(WIDTH)] for y in range(HEIGHT)]
    name_bytes = fixture.get("window_name", b"")
    dump = bytearray(header(fixture, len(entries), name_bytes))
    dump += name_bytes
    for i, (red, green, blue) in enumerate(entries):
        dump += struct.pack(">HHHH", i, red, green, blue)
    if fixture["format"] == X10_PACKED:
        dump += packed_rows(values, planes)
    else:
        dump += plane_rows(values, planes)
    ppm = bytearray(b"P6\n%d %d\n255\n" % (WIDTH, HEIGHT))
    for row in values:
        for value in row:
            ppm += bytes(expected_colour(value, fixture, entries))
    base = os.path.join(folder, fixture["name"])
    with open(base + ".xwd", "wb") as out:
        out.write(dump)
    with open(base + ".ppm", "wb") as out:
        out.write(ppm)


FIXTURES = [
    # bitmaps: one plane, grey without a colour map, and two colours with one
    dict(name="x10_z1_grey", format=X10_PACKED, planes=1, display_type=STATIC_GRAY, colours=0),
    dict(name="x10_xy1_map2", format=X10_PLANES, planes=1, display_type=PSEUDO_COLOR, colours=2),
    # grey ramps of the depth
    dict(name="x10_z2_grey", format=X10_PACKED, planes=2, display_type=GRAY_SCALE, colours=0),
    dict(name="x10_z4_grey", format=X10_PACKED, planes=4, display_type=STATIC_GRAY, colours=0),
    dict(name="x10_xy3_grey", format=X10_PLANES, planes=3, display_type=GRAY_SCALE, colours=0),
    # colour-mapped packed pixels; 3 bits straddle bytes
    dict(name="x10_z3_map8", format=X10_PACKED, planes=3, display_type=PSEUDO_COLOR, colours=8),
    dict(name="x10_z4_map16", format=X10_PACKED, planes=4, display_type=PSEUDO_COLOR, colours=16),
    dict(name="x10_z8_map256", format=X10_PACKED, planes=8, display_type=PSEUDO_COLOR, colours=256),
    # a map shorter than the depth allows, after a window name
    dict(name="x10_z8_map200_named", format=X10_PACKED, planes=8, display_type=PSEUDO_COLOR,
         colours=200, window_name=b"xterm\0"),
    # colour-mapped bit planes
    dict(name="x10_xy4_map16", format=X10_PLANES, planes=4, display_type=PSEUDO_COLOR, colours=16),
    dict(name="x10_xy5_map32", format=X10_PLANES, planes=5, display_type=PSEUDO_COLOR, colours=32),
    dict(name="x10_xy8_map256", format=X10_PLANES, planes=8, display_type=PSEUDO_COLOR, colours=256),
]


def main():
    folder = os.path.dirname(os.path.abspath(__file__))
    for fixture in FIXTURES:
        write_fixture(folder, fixture)


if __name__ == "__main__":
    main()
