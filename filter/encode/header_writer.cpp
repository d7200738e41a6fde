#include "header_writer.h"

#include "file_write.h"
#include "save_layout.h"

#include "../format/xwd_format.h"

#include <stddef.h>
#include <string.h>

namespace {

constexpr uint32_t kDirectDepth = 32;

// What a written X11 file holds before its colour map.
struct HeaderAreaX11 {
    XwdHeaderX11 fixed;
    char windowName[1]; // empty: its terminating NUL alone
};

// Room for the header of either generation.
union AnyHeader {
    HeaderAreaX11 x11;
    XwdHeaderX10 x10;
};

typedef void (*FillHeader)(AnyHeader* header, const DepthLayout* layout,
                           const ImageDescriptor* descriptor);
typedef int32_t (*SwapRecord)(void* record);

// How one generation composes its header.
typedef struct HeaderShape {
    uint32_t size; // bytes written: the fixed header and what follows it

    FillHeader fill;
    SwapRecord swap;
} HeaderShape;

void fillDirectColourFields(XwdHeaderX11* header, const ImageDescriptor* descriptor) {
    // The rows in the file are the host's prepared rows. A host that pads
    // them past width x 4 bytes must get a line length that says so, or every
    // reader would find each row but the first in the wrong place.
    const uint32_t packedLength = static_cast<uint32_t>(descriptor->width) * 4u;
    const int32_t rowBytes = descriptor->rowByteCount;
    header->bytes_per_line = rowBytes > 0 && static_cast<uint32_t>(rowBytes) > packedLength
                                 ? static_cast<uint32_t>(rowBytes)
                                 : packedLength;
    // Every 32-bit row is a whole number of 32-bit pixels, and readers that
    // take pixels in items of bitmap_pad bits need the pad to say so.
    header->bitmap_pad = 32;
    header->red_mask = 0xFF0000u;
    header->green_mask = 0xFF00u;
    header->blue_mask = 0xFFu;
    header->bits_per_rgb = 8;
}

void fillHeaderX11(AnyHeader* any, const DepthLayout* layout, const ImageDescriptor* descriptor) {
    memset(&any->x11, 0, sizeof any->x11);
    XwdHeaderX11* header = &any->x11.fixed;
    const uint32_t width = static_cast<uint32_t>(descriptor->width);
    const uint32_t height = static_cast<uint32_t>(descriptor->height);
    header->header_size = XWD_X11_WRITTEN_HEADER_SIZE;
    header->file_version = XWD_X11_VERSION;
    header->pixmap_format = XWD_Z_PIXMAP;
    header->pixmap_depth = layout->x11Depth;
    header->pixmap_width = width;
    header->pixmap_height = height;
    header->byte_order = layout->x11ByteOrder;
    header->bitmap_unit = 8;
    header->bitmap_bit_order = XWD_MSB_FIRST;
    header->bitmap_pad = bitmapPadFor(descriptor->width);
    header->bits_per_pixel = layout->x11Depth;
    header->bytes_per_line = static_cast<uint32_t>(descriptor->rowByteCount);
    header->visual_class = layout->x11VisualClass;
    header->colormap_entries = layout->x11Colours;
    header->ncolors = layout->x11Colours;
    header->window_width = width;
    header->window_height = height;
    if (layout->x11Depth == kDirectDepth) {
        fillDirectColourFields(header, descriptor);
    }
}

void fillHeaderX10(AnyHeader* any, const DepthLayout* layout, const ImageDescriptor* descriptor) {
    XwdHeaderX10* header = &any->x10;
    memset(header, 0, sizeof *header);
    header->header_size = XWD_X10_HEADER_SIZE;
    header->file_version = XWD_X10_VERSION;
    header->display_type = layout->x10DisplayType;
    header->display_planes = layout->x10Planes;
    header->pixmap_format = XWD_X10_Z;
    header->pixmap_width = descriptor->width;
    header->pixmap_height = descriptor->height;
    // The X10 window fields are 16 bits wide: larger sizes are cut.
    header->window_width = static_cast<uint16_t>(descriptor->width);
    header->window_height = static_cast<uint16_t>(descriptor->height);
    header->window_ncolors = static_cast<int16_t>(layout->x10Colours);
}

// Fills the header in host order, converts its fixed part to file order and
// writes it at byte 0; an unsupported depth is refused before anything is
// written.
int32_t writeHeader(const SaveRequest* request, const ImageDescriptor* descriptor, FileHandle file,
                    const HeaderShape* shape) {
    DepthLayout layout;
    int32_t status = depthLayout(request->requestedBitsPerPixel, &layout);
    if (status != FLT_OK) {
        return status;
    }
    AnyHeader header;
    shape->fill(&header, &layout, descriptor);
    hostSeek(file, 0, HOST_SEEK_FROM_START);
    status = shape->swap(&header);
    if (status != FLT_OK) {
        return status;
    }
    return writeExactly(file, &header, static_cast<int32_t>(shape->size));
}

} // namespace

uint32_t bitmapPadFor(int32_t width) {
    // The remainder keeps the sign of the width, so negative widths give
    // 40, 48 or 56; a pad of 24 bits does not exist and becomes 8.
    const int32_t pad = (4 - width % 4) * 8;
    return pad == 24 ? 8u : static_cast<uint32_t>(pad);
}

int32_t writeHeaderX11(const SaveRequest* request, const ImageDescriptor* descriptor,
                       FileHandle file) {
    static_assert(offsetof(HeaderAreaX11, windowName) == XWD_X11_HEADER_SIZE,
                  "the window name follows the fixed header");
    const HeaderShape shape = {XWD_X11_WRITTEN_HEADER_SIZE, fillHeaderX11, swapHeaderX11};
    return writeHeader(request, descriptor, file, &shape);
}

int32_t writeHeaderX10(const SaveRequest* request, const ImageDescriptor* descriptor,
                       FileHandle file) {
    const HeaderShape shape = {XWD_X10_HEADER_SIZE, fillHeaderX10, swapHeaderX10};
    return writeHeader(request, descriptor, file, &shape);
}
