// xwd_relayout: writes an X11 dump's image again in another pixel layout,
// with libX11 doing the writing (XGetPixel from the source, XPutPixel into
// an XImage of the new layout). It makes the XYPixmap, XYBitmap and
// odd-order fixtures that no X server writes usefully. The window name and
// colour map are copied unchanged; only the layout fields change.
//
//   xwd_relayout IN OUT field=value...
//
// Fields: pixmap_format (0 XYBitmap, 1 XYPixmap, 2 ZPixmap), byte_order,
// bitmap_unit, bitmap_bit_order, bitmap_pad, bits_per_pixel (ZPixmap),
// xoffset (bitmap data), pixmap_depth (a smaller depth keeps the high bits
// of each value, so a grey ramp stays a grey ramp), ncolors=0 (drops the
// colour map). bytes_per_line follows from the width, the xoffset and the
// pad, as XInitImage computes it.
#include "x11_oracle.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace {

using xwdoracle::Bytes;
using xwdoracle::DumpHeader;

bool readFile(const char* path, Bytes* bytes) {
    std::ifstream in(path, std::ios::binary);
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return static_cast<bool>(in) || in.eof();
}

bool applyField(DumpHeader* header, const std::string& assignment) {
    const std::map<std::string, uint32_t DumpHeader::*> fields = {
        {"pixmap_format", &DumpHeader::pixmap_format},
        {"byte_order", &DumpHeader::byte_order},
        {"bitmap_unit", &DumpHeader::bitmap_unit},
        {"bitmap_bit_order", &DumpHeader::bitmap_bit_order},
        {"bitmap_pad", &DumpHeader::bitmap_pad},
        {"bits_per_pixel", &DumpHeader::bits_per_pixel},
        {"xoffset", &DumpHeader::xoffset},
        {"pixmap_depth", &DumpHeader::pixmap_depth},
        {"ncolors", &DumpHeader::ncolors},
    };
    const size_t equals = assignment.find('=');
    const auto field = fields.find(assignment.substr(0, equals));
    if (equals == std::string::npos || field == fields.end()) {
        return false;
    }
    header->*(field->second) = static_cast<uint32_t>(std::stoul(assignment.substr(equals + 1)));
    return true;
}

// Bytes of one stored row (one plane row for XY formats), as XInitImage
// would compute it, with room for the xoffset.
uint32_t rowBytes(const DumpHeader& header) {
    // 1-bit ZPixmap rows are bitmap data too: XPutPixel writes them from
    // bit xoffset on.
    const bool bitmapRows = header.pixmap_format != ZPixmap || header.bits_per_pixel == 1;
    const uint64_t bits = bitmapRows ? uint64_t{header.pixmap_width} + header.xoffset
                                     : uint64_t{header.pixmap_width} * header.bits_per_pixel;
    return static_cast<uint32_t>((bits + header.bitmap_pad - 1) / header.bitmap_pad *
                                 header.bitmap_pad / 8);
}

constexpr uint64_t kUnitSlack = 8;

int fail(const std::string& why) {
    std::fprintf(stderr, "xwd_relayout: %s\n", why.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        return fail("usage: xwd_relayout IN OUT field=value...");
    }
    Bytes input;
    xwdoracle::Dump source;
    if (!readFile(argv[1], &input)) {
        return fail(std::string("cannot read ") + argv[1]);
    }
    std::string problem = xwdoracle::parseDump(input, &source);
    if (!problem.empty()) {
        return fail(problem);
    }
    DumpHeader header = source.header;
    for (int i = 3; i < argc; ++i) {
        if (!applyField(&header, argv[i])) {
            return fail(std::string("unknown field assignment ") + argv[i]);
        }
    }
    if (header.pixmap_format != ZPixmap) {
        header.bits_per_pixel = 1;
    }
    if (header.ncolors != 0 && header.ncolors != source.header.ncolors) {
        return fail("ncolors may only be set to 0");
    }
    if (header.pixmap_depth > source.header.pixmap_depth) {
        return fail("pixmap_depth may only become smaller");
    }
    const uint32_t dropped = source.header.pixmap_depth - header.pixmap_depth;
    header.bytes_per_line = rowBytes(header);
    const uint64_t planes = header.pixmap_format == XYPixmap ? header.pixmap_depth : 1;
    // XPutPixel writes whole units: with a pad narrower than the unit the
    // last one reaches past the data, into room that is not written out.
    const uint64_t dataLength = planes * header.pixmap_height * header.bytes_per_line;
    std::vector<char> data(dataLength + kUnitSlack, 0);
    std::vector<char> sourceData(source.bytes.begin() + static_cast<long>(source.dataOffset),
                                 source.bytes.end());
    XImage from;
    XImage to;
    problem = xwdoracle::describeImage(source.header, sourceData.data(), &from);
    if (problem.empty()) {
        problem = xwdoracle::describeImage(header, data.data(), &to);
    }
    if (!problem.empty()) {
        return fail(problem);
    }
    for (int y = 0; y < to.height; ++y) {
        for (int x = 0; x < to.width; ++x) {
            XPutPixel(&to, x, y, XGetPixel(&from, x, y) >> dropped);
        }
    }
    Bytes output = xwdoracle::encodeHeader(header);
    const uint64_t keptEnd = header.ncolors == 0 ? source.header.header_size : source.dataOffset;
    output.insert(output.end(), source.bytes.begin() + xwdoracle::kHeaderBytes,
                  source.bytes.begin() + static_cast<long>(keptEnd));
    output.insert(output.end(), data.begin(), data.begin() + static_cast<long>(dataLength));
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(output.data()), static_cast<long>(output.size()));
    return out ? 0 : fail(std::string("cannot write ") + argv[2]);
}
