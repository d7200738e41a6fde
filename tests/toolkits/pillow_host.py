"""pillow_host: a Python program's use of XWD files, through Pillow and
pillow_xwd as installed (the test puts the prefix's dist-packages on
PYTHONPATH).

  pillow_host.py load IN OUT.ppm        Image.open, prints format and mode
  pillow_host.py save IN.ppm OUT MODE REF.ppm
                                        the picture converted to MODE (1, L,
                                        P, RGB, RGBA), saved as XWD, and
                                        what was saved as REF.ppm
  pillow_host.py survive FILE...        opens and loads each: an error is
                                        fine, a crash or another exception
                                        is not
"""

import sys

from PIL import Image, UnidentifiedImageError

import pillow_xwd


def load(path, out):
    with Image.open(path) as im:
        print(im.format, im.mode, im.size[0], im.size[1])
        im.convert("RGB").save(out, format="PPM")


def save(path, out, mode, reference):
    with Image.open(path) as im:
        picture = im.convert(mode) if mode != "P" else im.convert("P", palette=Image.ADAPTIVE)
        picture.save(out, format="XWD")
        picture.convert("RGB").save(reference, format="PPM")


def survive(paths):
    opened = 0
    for path in paths:
        try:
            with Image.open(path) as im:
                im.load()
                opened += 1
        except (UnidentifiedImageError, Image.DecompressionBombError, pillow_xwd.XwdError):
            pass
    print("%d of %d loaded" % (opened, len(paths)))


def main(args):
    if len(args) == 3 and args[0] == "load":
        load(args[1], args[2])
    elif len(args) == 5 and args[0] == "save":
        save(args[1], args[2], args[3], args[4])
    elif len(args) >= 2 and args[0] == "survive":
        survive(args[1:])
    else:
        sys.exit("usage: see the top of pillow_host.py")


if __name__ == "__main__":
    main(sys.argv[1:])
