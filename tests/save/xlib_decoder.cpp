/*
 * Lets libX11 decode a file's pixels: the header's fields are copied into an XImage over the pixel
 * bytes, and XGetPixel is asked for each pixel in row order. XInitImage has to succeed first,
 * because it installs the functions through which XGetPixel works.
 */
#include "xlib_decoder.h"

#include "written_file.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace xwdtest {

namespace {

void describeImage(const XwdHeaderX11& h, char* pixels, XImage& image) {
    image.width = static_cast<int>(h.pixmap_width);
    image.height = static_cast<int>(h.pixmap_height);
    image.xoffset = static_cast<int>(h.xoffset);
    image.format = static_cast<int>(h.pixmap_format);
    image.data = pixels;
    image.byte_order = static_cast<int>(h.byte_order);
    image.bitmap_unit = static_cast<int>(h.bitmap_unit);
    image.bitmap_bit_order = static_cast<int>(h.bitmap_bit_order);
    image.bitmap_pad = static_cast<int>(h.bitmap_pad);
    image.depth = static_cast<int>(h.pixmap_depth);
    image.bytes_per_line = static_cast<int>(h.bytes_per_line);
    image.bits_per_pixel = static_cast<int>(h.bits_per_pixel);
    image.red_mask = h.red_mask;
    image.green_mask = h.green_mask;
    image.blue_mask = h.blue_mask;
}

} // namespace

bool xlibPixelValues(const Bytes& file, std::vector<uint32_t>& values) {
    const XwdHeaderX11 h = headerX11Of(file);
    const size_t start = h.header_size + XWD_X11_COLOUR_SIZE * size_t{h.ncolors};
    // The match must be exact, so surplus bytes are refused as well as missing ones: 4 rows of 16
    // bytes from 101 need a file of 165 bytes.
    if (file.size() != start + size_t{h.bytes_per_line} * h.pixmap_height) {
        return false;
    }
    // XImage wants a writable char pointer, hence the copy. The image only points to it, so the
    // vector must outlive every XGetPixel call.
    std::vector<char> pixels(file.begin() + static_cast<std::ptrdiff_t>(start), file.end());
    XImage image{};
    describeImage(h, pixels.data(), image);
    if (XInitImage(&image) == 0) {
        return false;
    }
    // Cleared only after both checks, so a refused file leaves the caller's values as they were.
    values.clear();
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            values.push_back(static_cast<uint32_t>(XGetPixel(&image, x, y)));
        }
    }
    return true;
}

} // namespace xwdtest
