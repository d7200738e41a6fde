#!/usr/bin/python3
"""Writes the damaged PNG files of damaged/ (committed; run again only to
change them): one small picture, 12 x 8, damaged one way in each file, and
the pictures the tolerated ones must read as.

    /usr/bin/python3 tests/untrusted/make_damaged_pngs.py
"""
import os
import struct
import zlib

WIDTH, HEIGHT = 12, 8
HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "damaged")
SIGNATURE = b"\x89PNG\r\n\x1a\n"


def chunk(kind, data, crc=None):
    if crc is None:
        crc = zlib.crc32(kind + data)
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", crc & 0xFFFFFFFF)


def ihdr(width=WIDTH, height=HEIGHT, depth=8, colour=2, interlace=0):
    return chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace))


def rgb_rows():
    rows = []
    for y in range(HEIGHT):
        row = bytearray([0])  # filter: none
        for x in range(WIDTH):
            row += bytes([x * 20, y * 30, (x * y * 7) & 0xFF])
        rows.append(bytes(row))
    return b"".join(rows)


# Adam7's passes: first column, first row, column step, row step.
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
         (0, 1, 1, 2)]


def interlaced_rgb_rows(rows):
    """The rows of rgb_rows() in Adam7's seven passes, each row unfiltered."""
    stride = 1 + 3 * WIDTH
    out = bytearray()
    for x0, y0, dx, dy in ADAM7:
        for y in range(y0, HEIGHT, dy):
            out.append(0)
            for x in range(x0, WIDTH, dx):
                out += rows[y * stride + 1 + 3 * x:y * stride + 4 + 3 * x]
    return bytes(out)


def index_rows(values):
    return b"".join(bytes([0]) + bytes(values(x, y) for x in range(WIDTH)) for y in range(HEIGHT))


def png(*chunks):
    return SIGNATURE + b"".join(chunks)


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(data)


def ppm(pixels):
    return b"P6\n%d %d\n255\n" % (WIDTH, HEIGHT) + bytes(pixels)


def main():
    os.makedirs(HERE, exist_ok=True)
    rows = rgb_rows()
    stream = zlib.compress(rows, 9)
    end = chunk(b"IEND", b"")
    good = png(ihdr(), chunk(b"IDAT", stream), end)
    rgb = b"".join(rows[y * (1 + 3 * WIDTH) + 1:(y + 1) * (1 + 3 * WIDTH)] for y in range(HEIGHT))
    write("expected-rgb.ppm", ppm(rgb))

    # Refused: the damage lies before or inside the rows.
    write("bad-crc-ihdr.png", png(chunk(b"IHDR", ihdr()[8:-4], crc=0x12345678),
                                  chunk(b"IDAT", stream), end))
    half = len(stream) // 2
    write("bad-crc-first-idat.png", png(ihdr(), chunk(b"IDAT", stream[:half], crc=1),
                                        chunk(b"IDAT", stream[half:]), end))
    whole = png(ihdr(), chunk(b"IDAT", stream), end)
    write("truncated-idat.png", whole[:len(SIGNATURE) + 25 + 8 + half])
    write("chunk-length-past-file.png",
          png(ihdr(), struct.pack(">I", 0x7FFFFFF0) + b"tEXt" + b"Comment\0x", end))
    write("chunk-length-past-limit.png",
          png(ihdr(), struct.pack(">I", 0x80000010) + b"tEXt" + b"Comment\0x", end))
    # The stream's last block ends after half the rows.
    short = zlib.compress(rows[:len(rows) // 2], 9)
    write("zlib-ends-before-rows.png", png(ihdr(), chunk(b"IDAT", short), end))
    # A window of 2^23 bytes (CINFO 15), which the zlib format does not
    # allow; the header's check bits are right for it.
    cmf = 0xF8
    flg = (31 - (cmf << 8) % 31) % 31
    write("zlib-window-too-large.png",
          png(ihdr(), chunk(b"IDAT", bytes([cmf, flg]) + stream[2:]), end))
    write("ihdr-over-limit.png", png(ihdr(width=1000001, height=1), chunk(b"IDAT", stream), end))
    write("ihdr-zero-height.png", png(ihdr(height=0), chunk(b"IDAT", stream), end))
    write("plte-duplicated.png", png(ihdr(colour=3), chunk(b"PLTE", b"\0\0\0" * 4),
                                     chunk(b"PLTE", b"\0\0\0" * 4),
                                     chunk(b"IDAT", zlib.compress(index_rows(lambda x, y: 0))),
                                     end))

    # Read: the damage lies after the last row, or cannot change a pixel.
    write("bad-crc-last-idat.png", png(ihdr(), chunk(b"IDAT", stream, crc=7), end))
    # Every row, then a flush and no final block: the stream never ends.
    flushing = zlib.compressobj(9)
    unended = flushing.compress(rows) + flushing.flush(zlib.Z_SYNC_FLUSH)
    write("zlib-never-ends.png", png(ihdr(), chunk(b"IDAT", unended), end))
    write("zlib-bad-adler.png", png(ihdr(), chunk(b"IDAT", stream[:-4] + b"\0\0\0\0"), end))
    write("no-iend.png", png(ihdr(), chunk(b"IDAT", stream)))
    # Interlaced files are read by libpng, which judges the Adler-32 only
    # where it was built able to ignore it.
    adam7 = zlib.compress(interlaced_rgb_rows(rows), 9)
    write("zlib-bad-adler-interlaced.png",
          png(ihdr(interlace=1), chunk(b"IDAT", adam7[:-4] + b"\0\0\0\0"), end))
    palette = bytes([255, 0, 0, 0, 255, 0])  # two entries: red, green
    indices = index_rows(lambda x, y: (x + y) % 4)  # 2 and 3 lie past the palette
    write("palette-index-past-end.png",
          png(ihdr(colour=3), chunk(b"PLTE", palette), chunk(b"IDAT", zlib.compress(indices)), end))
    colours = {0: (255, 0, 0), 1: (0, 255, 0)}
    pixels = b"".join(bytes(colours.get((x + y) % 4, (0, 0, 0)))
                      for y in range(HEIGHT) for x in range(WIDTH))
    write("expected-palette.ppm", ppm(pixels))
    write("trns-longer-than-palette.png",
          png(ihdr(colour=3), chunk(b"PLTE", palette), chunk(b"tRNS", bytes([0, 128, 255, 7])),
              chunk(b"IDAT", zlib.compress(indices)), end))


if __name__ == "__main__":
    main()
