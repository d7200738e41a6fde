// xwd_builder.h: composing XWD files byte by byte for tests.
//
// Headers are filled in host order with the format's field names and
// written big-endian, as a real writer would, so tests state a file by its
// fields and get exact bytes.
#ifndef XWD_TESTS_XWD_BUILDER_H
#define XWD_TESTS_XWD_BUILDER_H

#include "xwd_format.h"

#include <cstdint>
#include <vector>

namespace xwdtest {

using Bytes = std::vector<uint8_t>;

// A valid 8-bit X11 ZPixmap header of the given size; tests change fields.
XwdHeaderX11 x11Header(uint32_t width, uint32_t height, uint32_t depth = 8,
                       uint32_t bitsPerPixel = 8);
// A valid X10 Z header of the given size and planes.
XwdHeaderX10 x10Header(int32_t width, int32_t height, int32_t planes = 8);

void appendBigEndian32(Bytes& out, uint32_t value);
void appendBigEndian16(Bytes& out, uint16_t value);

Bytes encodeHeader(const XwdHeaderX11& header);
Bytes encodeHeader(const XwdHeaderX10& header);

struct Rgb16 {
    uint16_t red, green, blue;
};

// A whole file: header, `headerPadding` bytes of window name (X11), colour
// entries, pixel data. The header's colour count is left as given.
Bytes x11File(const XwdHeaderX11& header, const std::vector<Rgb16>& colours, const Bytes& pixels,
              uint32_t headerPadding = 0);
Bytes x10File(const XwdHeaderX10& header, const std::vector<Rgb16>& colours, const Bytes& pixels);

} // namespace xwdtest

#endif // XWD_TESTS_XWD_BUILDER_H
