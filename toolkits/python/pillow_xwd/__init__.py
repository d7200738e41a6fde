"""X Window Dump (XWD) files in Pillow, read and written by the XWD filter.

Importing the package registers the format "XWD":

    import pillow_xwd
    from PIL import Image

    with Image.open("screen.xwd") as im:       # found by the filter's probe
        im.save("screen.png")
    Image.open("photo.png").save("photo.xwd")  # by extension, or format="XWD"

Palette images open in mode "P" with their palette, deeper ones in "RGB".
Modes 1, L, P, RGB and RGBA are saved (XWD holds no alpha: it is dropped);
save options: depth=1, 4, 8, 16, 24 or 32 (default: the smallest that holds
the image exactly) and x10=True for the older X10 form.
"""

from PIL import Image, ImageFile, ImagePalette

from . import _native

__all__ = ["XwdImageFile", "XwdError", "NotXwdError", "XwdMemoryError"]

XwdError = _native.XwdError
NotXwdError = _native.NotXwdError
XwdMemoryError = _native.XwdMemoryError

_DEPTHS = (0, 1, 4, 8, 16, 24, 32)


def _accept(prefix):
    return _native.passes_probe(bytes(prefix))


def _set_shape(image, mode, size):
    # Pillow 10.1 made mode and size read-only properties over _mode, _size.
    if isinstance(getattr(type(image), "mode", None), property):
        image._mode = mode
    else:
        image.mode = mode
    image._size = size


class XwdImageFile(ImageFile.ImageFile):
    format = "XWD"
    format_description = "X Window Dump"

    def _open(self):
        head = self.fp.read(_native.HEADER_BYTES)
        try:
            width, height, indexed = _native.info(head)
        except XwdError as error:
            raise SyntaxError("not an XWD file: %s" % error) from error
        if width <= 0 or height <= 0:
            raise SyntaxError("an XWD file of %d x %d pixels cannot be shown" % (width, height))
        self._xwd_indexed = indexed
        _set_shape(self, "P" if indexed else "RGB", (width, height))
        # Decoded as a whole by load(); the tile only says there is work.
        self.tile = [("raw", (0, 0, width, height), 0, (self.mode, 0, 1))]

    def load(self):
        if self.tile:
            self.fp.seek(0)
            data = self.fp.read()
            pixels, palette = _native.load(data, self._xwd_indexed)
            self.tile = []
            self.im = Image.core.new(self.mode, self.size)
            self.frombytes(pixels)
            if palette is not None:
                self.palette = ImagePalette.raw("RGB", palette)
        return Image.Image.load(self)


def _rows_of(im):
    """(bits, rows, stride, palette) of an image of mode 1, L, P, RGB or RGBA."""
    width = im.size[0]
    if im.mode == "1":
        return 1, im.tobytes("raw", "1"), (width + 7) // 8, bytes([0, 0, 0, 255, 255, 255])
    if im.mode == "L":
        return 8, im.tobytes(), width, bytes(v for i in range(256) for v in (i, i, i))
    if im.mode == "P":
        palette = im.getpalette() or []
        return 8, im.tobytes(), width, bytes(palette[:768])
    if im.mode in ("RGB", "RGBA"):
        return 24, im.convert("RGB").tobytes(), 3 * width, None
    raise OSError("cannot write mode %s as XWD (modes 1, L, P, RGB, RGBA)" % im.mode)


def _save(im, fp, filename):
    depth = int(im.encoderinfo.get("depth", 0))
    if depth not in _DEPTHS:
        raise ValueError("depth must be 1, 4, 8, 16, 24 or 32, not %d" % depth)
    x10 = bool(im.encoderinfo.get("x10", False))
    bits, rows, stride, palette = _rows_of(im)
    width, height = im.size
    fp.write(_native.save(bits, width, height, rows, stride, palette, x10, depth))


Image.register_open(XwdImageFile.format, XwdImageFile, _accept)
Image.register_save(XwdImageFile.format, _save)
Image.register_extension(XwdImageFile.format, ".xwd")
Image.register_mime(XwdImageFile.format, "image/x-xwindowdump")
