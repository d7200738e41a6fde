#include "save_layout.h"

#include "../boundary/host_api.h"
#include "../format/xwd_format.h"

namespace {

DepthLayout indexedLayout(uint32_t bits, uint32_t visualClass) {
    DepthLayout layout;
    layout.x11Depth = bits;
    layout.x11VisualClass = visualClass;
    // Host rows hold the first pixel of a byte in its high bits. Readers
    // take the first 4-bit pixel from the high nibble only under MSBFirst,
    // and with 8-bit units byte_order changes nothing else, so MSBFirst
    // describes the host's bytes at every depth; some readers take LSBFirst
    // 1- and 8-bit rows for 32-bit units in the wrong order.
    layout.x11ByteOrder = XWD_MSB_FIRST;
    layout.x11Colours = 1u << bits;
    layout.x10DisplayType = visualClass;
    layout.x10Planes = static_cast<int32_t>(bits);
    layout.x10Colours = 1u << bits;
    return layout;
}

// X11 keeps deep images as 32-bit true colour without a map (a DirectColor
// pixel means nothing without its map); X10 has at most 8 planes, so deep
// images go out as 8-bit pseudo colour.
DepthLayout deepLayout() {
    DepthLayout layout = indexedLayout(8, XWD_PSEUDO_COLOR);
    layout.x11Depth = 32;
    layout.x11VisualClass = XWD_TRUE_COLOR;
    layout.x11ByteOrder = XWD_LSB_FIRST; // the host's blue, green, red, 0
    layout.x11Colours = 0;
    return layout;
}

} // namespace

int32_t depthLayout(int32_t requestedBits, DepthLayout* layout) {
    switch (requestedBits) {
    case 1:
        *layout = indexedLayout(1, XWD_GRAY_SCALE);
        return FLT_OK;
    case 4:
    case 8:
        *layout = indexedLayout(static_cast<uint32_t>(requestedBits), XWD_PSEUDO_COLOR);
        return FLT_OK;
    case 16:
    case 24:
    case 32:
        *layout = deepLayout();
        return FLT_OK;
    default:
        return FLT_ERR_DEPTH;
    }
}

bool isSaveDepth(int32_t bits) {
    DepthLayout layout;
    return depthLayout(bits, &layout) == FLT_OK;
}

int64_t pixelDataStartX11(int32_t requestedBits) {
    DepthLayout layout{};
    (void)depthLayout(requestedBits, &layout);
    return int64_t{XWD_X11_WRITTEN_HEADER_SIZE} + int64_t{XWD_X11_COLOUR_SIZE} * layout.x11Colours;
}

int64_t pixelDataStartX10(int32_t requestedBits) {
    DepthLayout layout{};
    (void)depthLayout(requestedBits, &layout);
    return int64_t{XWD_X10_HEADER_SIZE} + int64_t{XWD_X10_COLOUR_SIZE} * layout.x10Colours;
}
