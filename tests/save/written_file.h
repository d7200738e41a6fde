// written_file.h: reading back the fields of a file that fltSave wrote.
#ifndef XWD_TESTS_WRITTEN_FILE_H
#define XWD_TESTS_WRITTEN_FILE_H

#include "xwd_builder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace xwdtest {

// Bytes before the colour map of every X11 file written: the fixed header
// and an empty window name (its NUL).
constexpr size_t kWrittenHeaderAreaX11 = 101;

uint32_t bigEndian32(const Bytes& bytes, size_t offset);
uint16_t bigEndian16(const Bytes& bytes, size_t offset);

// The fixed header at the start of `file`, in host order.
XwdHeaderX11 headerX11Of(const Bytes& file);
XwdHeaderX10 headerX10Of(const Bytes& file);

struct WrittenColour {
    uint32_t pixel = 0;
    uint16_t red = 0, green = 0, blue = 0;
    uint8_t flags = 0, pad = 0; // X11 only
};

// `count` colour entries right after the header area.
std::vector<WrittenColour> colourMapX11Of(const Bytes& file, size_t count);
std::vector<WrittenColour> colourMapX10Of(const Bytes& file, size_t count);

// Row `index` of `rowBytes` bytes of pixel data starting at `start`.
Bytes fileRow(const Bytes& file, size_t start, size_t rowBytes, size_t index);

} // namespace xwdtest

#endif // XWD_TESTS_WRITTEN_FILE_H
