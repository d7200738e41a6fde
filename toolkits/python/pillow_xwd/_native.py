"""The native half of pillow_xwd, libpillow_xwd.so, through ctypes.

The library is the project's host library behind a few C functions; it
loads the XWD filter that was installed beside it. It is looked for where
`cmake --install` put it relative to this package (_location.py, written
at install time), then where the Debian package or a /usr/local install
puts it.
"""

import ctypes
import os
import sysconfig

_LIBRARY_NAME = "libpillow_xwd.so"
_ERROR_SIZE = 512
_PALETTE_ENTRIES = 256


def _candidates():
    here = os.path.dirname(os.path.abspath(__file__))
    try:
        from ._location import LIBRARY_FROM_PACKAGE
    except ImportError:
        pass
    else:
        yield os.path.normpath(os.path.join(here, LIBRARY_FROM_PACKAGE))
    multiarch = sysconfig.get_config_var("MULTIARCH") or ""
    for prefix in ("/usr/local", "/usr"):
        yield os.path.join(prefix, "lib", multiarch, "xwd-filter", _LIBRARY_NAME)


def _load_library():
    tried = []
    for path in _candidates():
        if os.path.exists(path):
            return ctypes.CDLL(path)
        tried.append(path)
    raise ImportError(
        "pillow_xwd needs " + _LIBRARY_NAME + " (the xwd-filter package); looked in "
        + ", ".join(tried))


_lib = _load_library()
_bytes = ctypes.c_char_p
_size = ctypes.c_size_t
_i32 = ctypes.c_int32
_u32 = ctypes.c_uint32
_p_i32 = ctypes.POINTER(ctypes.c_int32)
_lib.pillowXwdProbe.argtypes = [_bytes, _size]
_lib.pillowXwdHeaderBytes.argtypes = []
_lib.pillowXwdHeaderBytes.restype = _size
_lib.pillowXwdInfo.argtypes = [_bytes, _size, _p_i32, _p_i32, _p_i32, _p_i32, ctypes.c_char_p,
                               _size]
_lib.pillowXwdLoad.argtypes = [_bytes, _size, ctypes.POINTER(ctypes.c_void_p),
                               ctypes.POINTER(_size), ctypes.c_void_p, _p_i32, _p_i32,
                               ctypes.c_char_p, _size]
_lib.pillowXwdSave.argtypes = [_i32, _u32, _u32, _bytes, _size, _bytes, _i32, _i32, _i32,
                               ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(_size), _p_i32,
                               ctypes.c_char_p, _size]

# The most of a file's start that its size and kind need (the longest fixed
# header), as the filter's format layer says.
HEADER_BYTES = _lib.pillowXwdHeaderBytes()

# The host's failure kinds, as pillow_xwd_native.cpp numbers them.
_NOT_XWD, _BROKEN, _MEMORY = 0, 1, 2
_lib.pillowXwdFree.argtypes = [ctypes.c_void_p]
_lib.pillowXwdFree.restype = None


class XwdError(OSError):
    """The filter refused the file, or the image could not be written."""


class NotXwdError(XwdError):
    """The bytes are no XWD file."""


class XwdMemoryError(XwdError, MemoryError):
    """More than there is memory for."""


class _Failure:
    """Where a native call puts the kind and the reason of its failure."""

    def __init__(self):
        self.kind = _i32(_BROKEN)
        self.text = ctypes.create_string_buffer(_ERROR_SIZE)

    def exception(self):
        message = self.text.value.decode("utf-8", "replace")
        if self.kind.value == _NOT_XWD:
            return NotXwdError(message)
        if self.kind.value == _MEMORY:
            return XwdMemoryError(message)
        return XwdError(message)


def passes_probe(head):
    """Whether the first bytes of a file look like an XWD file to the filter."""
    return _lib.pillowXwdProbe(head, len(head)) == 1


def info(head):
    """(width, height, indexed) from the start of a file."""
    width, height, indexed = _i32(), _i32(), _i32()
    failure = _Failure()
    if not _lib.pillowXwdInfo(head, len(head), ctypes.byref(width), ctypes.byref(height),
                              ctypes.byref(indexed), ctypes.byref(failure.kind), failure.text,
                              _ERROR_SIZE):
        raise failure.exception()
    return width.value, height.value, indexed.value == 1


def _take(pointer, size):
    try:
        return ctypes.string_at(pointer.value, size.value)
    finally:
        _lib.pillowXwdFree(pointer)


def load(data, indexed):
    """The pixels (an index or R, G, B a pixel) and, for palette images, the
    palette as R, G, B bytes."""
    pixels = ctypes.c_void_p()
    pixels_size = _size()
    palette = ctypes.create_string_buffer(3 * _PALETTE_ENTRIES)
    count = _i32()
    failure = _Failure()
    if not _lib.pillowXwdLoad(data, len(data), ctypes.byref(pixels), ctypes.byref(pixels_size),
                              palette, ctypes.byref(count), ctypes.byref(failure.kind),
                              failure.text, _ERROR_SIZE):
        raise failure.exception()
    return _take(pixels, pixels_size), (palette.raw[:3 * count.value] if indexed else None)


def save(bits, width, height, pixels, stride, palette, x10, depth):
    """The bytes of an XWD file of the rows (1, 8 or 24 bits a pixel)."""
    out = ctypes.c_void_p()
    out_size = _size()
    failure = _Failure()
    palette = palette or b""
    if not _lib.pillowXwdSave(bits, width, height, pixels, stride, palette, len(palette) // 3,
                              1 if x10 else 0, depth, ctypes.byref(out), ctypes.byref(out_size),
                              ctypes.byref(failure.kind), failure.text, _ERROR_SIZE):
        raise failure.exception()
    return _take(out, out_size)
