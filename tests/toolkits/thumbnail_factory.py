"""A file manager's thumbnail of a dump, through GNOME Desktop's thumbnail
factory (GnomeDesktopThumbnailFactory, as Nautilus uses it): the factory
picks the thumbnailer entry for the file's type among those installed, runs
it in its own sandbox and saves the thumbnail where file managers look.

  thumbnail_factory.py FILE EXPECTED.ppm

The thumbnail must be a normal-size one (at most 128 pixels on its longer
side, the file's aspect kept) whose mean colour is the mean colour of EXPECTED (the
file's pixels by libX11), within a scaler's rounding. Prints the
thumbnailer entry's thumbnail path on success.
"""

import os
import sys

import gi

gi.require_version("GnomeDesktop", "4.0")
from gi.repository import Gio, GnomeDesktop  # noqa: E402

MIME_TYPE = "image/x-xwindowdump"


def mean_colour(pixels, width, height, stride, step):
    """The mean red, green and blue of 8-bit pixels of `step` channels."""
    sums = [0, 0, 0]
    for y in range(height):
        row = pixels[y * stride:y * stride + width * step]
        for channel in range(3):
            sums[channel] += sum(row[channel::step])
    return [value / (width * height) for value in sums]


def read_ppm(path):
    """A binary PPM of 8-bit samples (as glycin_host writes): width,
    height, pixels."""
    with open(path, "rb") as ppm:
        data = ppm.read()
    fields = data.split(maxsplit=4)
    if fields[0] != b"P6" or fields[3] != b"255":
        sys.exit(f"{path}: not an 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    return width, height, fields[4][:width * height * 3]


def main():
    path, expected_path = os.path.abspath(sys.argv[1]), sys.argv[2]
    file = Gio.File.new_for_path(path)
    uri = file.get_uri()
    modified = file.query_info("time::modified", Gio.FileQueryInfoFlags.NONE, None)
    mtime = modified.get_attribute_uint64("time::modified")
    size = GnomeDesktop.DesktopThumbnailSize.NORMAL
    factory = GnomeDesktop.DesktopThumbnailFactory.new(size)
    if not factory.can_thumbnail(uri, MIME_TYPE, mtime):
        sys.exit(f"the thumbnail factory has no thumbnailer for {MIME_TYPE}")
    thumbnail = factory.generate_thumbnail(uri, MIME_TYPE, None)
    factory.save_thumbnail(thumbnail, uri, mtime, None)
    saved = GnomeDesktop.desktop_thumbnail_path_for_uri(uri, size)
    if not os.path.exists(saved):
        sys.exit(f"no thumbnail saved at {saved}")

    width, height, pixels = read_ppm(expected_path)
    got = (thumbnail.get_width(), thumbnail.get_height())
    # Thumbnailers differ on a picture smaller than the size: as it is, or
    # scaled up to it. Either way the aspect is the file's.
    sizes = {min(max(width, height), 128), 128}
    scale = max(got) / max(width, height)
    if max(got) not in sizes or abs(min(got) - round(min(width, height) * scale)) > 1:
        sys.exit(f"thumbnail of {got[0]} x {got[1]} pixels, of a picture of {width} x {height}")
    have = mean_colour(thumbnail.get_pixels(), got[0], got[1], thumbnail.get_rowstride(),
                       thumbnail.get_n_channels())
    should = mean_colour(pixels, width, height, width * 3, 3)
    if max(abs(a - b) for a, b in zip(have, should)) > 4:
        sys.exit(f"thumbnail's mean colour {have}, the file's {should}")
    print(saved)


if __name__ == "__main__":
    main()
