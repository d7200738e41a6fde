#include "probe.h"

#include "../format/xwd_format.h"

int32_t probeHeader(FileHandle file) {
    uint8_t headerSize[4];
    uint8_t fileVersion[4];
    hostSeek(file, 0, HOST_SEEK_FROM_START);
    if (hostRead(file, headerSize, 4) != 4 || hostRead(file, fileVersion, 4) != 4) {
        return FLT_ERR_READ;
    }
    const uint32_t size = readBigEndian32(headerSize);
    const uint32_t version = readBigEndian32(fileVersion);
    // The X11 test comes first: a large X10 header must not hide an X11 file.
    if (size >= XWD_X11_HEADER_SIZE && version == XWD_X11_VERSION) {
        return FMT_XWD_X11;
    }
    if (size >= XWD_X10_HEADER_SIZE && version == XWD_X10_VERSION) {
        return FMT_XWD_X10;
    }
    return FLT_ERR_FORMAT;
}
