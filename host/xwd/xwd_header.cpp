/*
 * Decodes the fixed part of an XWD header into named values, driven by one table per generation.
 * readXwdHeader loads a bounded prefix of the file and passes it to parseXwdHeader, which picks
 * the generation from the first two words and checks the length. readFields then walks the chosen
 * table, adding up field widths to find each offset, so the order of a table is the file layout
 * itself. Problems with the file surface as HeaderError, while odd field values are reported as
 * they stand.
 */
#include "xwd/xwd_header.h"

#include <algorithm>
#include <array>
#include <fstream>

namespace xwdhost {

namespace {

// These sizes must equal the summed widths of the tables below: 25 fields of 4 bytes make 100, and
// 7 of 4 bytes plus 6 of 2 make 40. The length checks in parseXwdHeader rely on that to keep
// readFields inside the buffer.
constexpr size_t kX11HeaderBytes = 100;
constexpr size_t kX10HeaderBytes = 40;
// Caps both what readXwdHeader reads, 100 + 4096 = 4196 bytes, and how far windowNameOf searches,
// whatever header_size claims.
constexpr size_t kLongestWindowName = 4096;

enum class Width { Unsigned32, Signed32, Unsigned16, Signed16 };
// Selects the list valueName looks a value up in; None marks a plain number.
enum class Names { None, X11Format, X10Format, Order, Visual };

// No offset is stored here, because readFields derives it from the widths of the entries before.
struct FieldLayout {
    const char* name;
    Width width;
    Names names;
    const char* meaning;
};

// Moving, adding or dropping an entry shifts the offset of those after it. The array size must
// match the list too: a shorter list still compiles and leaves entries with null names.
constexpr std::array<FieldLayout, 25> kX11Fields{{
    {"header_size", Width::Unsigned32, Names::None,
     "bytes before the colour map (header and window name)"},
    {"file_version", Width::Unsigned32, Names::None, "format version (7 for X11)"},
    {"pixmap_format", Width::Unsigned32, Names::X11Format, "how pixels are stored"},
    {"pixmap_depth", Width::Unsigned32, Names::None, "significant bits of a pixel value"},
    {"pixmap_width", Width::Unsigned32, Names::None, "pixels per row"},
    {"pixmap_height", Width::Unsigned32, Names::None, "rows"},
    {"xoffset", Width::Unsigned32, Names::None, "pixels to skip at the start of each row"},
    {"byte_order", Width::Unsigned32, Names::Order, "byte order of pixel data"},
    {"bitmap_unit", Width::Unsigned32, Names::None, "bits in a scan-line unit"},
    {"bitmap_bit_order", Width::Unsigned32, Names::Order, "bit order within a unit"},
    {"bitmap_pad", Width::Unsigned32, Names::None,
     "rows are padded to a multiple of this many bits"},
    {"bits_per_pixel", Width::Unsigned32, Names::None, "bits a stored pixel takes"},
    {"bytes_per_line", Width::Unsigned32, Names::None, "bytes of one stored row"},
    {"visual_class", Width::Unsigned32, Names::Visual, "how pixel values become colours"},
    {"red_mask", Width::Unsigned32, Names::None, "bits of a pixel that hold red"},
    {"green_mask", Width::Unsigned32, Names::None, "bits of a pixel that hold green"},
    {"blue_mask", Width::Unsigned32, Names::None, "bits of a pixel that hold blue"},
    {"bits_per_rgb", Width::Unsigned32, Names::None, "significant bits of each colour channel"},
    {"colormap_entries", Width::Unsigned32, Names::None, "entries of the screen's colour map"},
    {"ncolors", Width::Unsigned32, Names::None, "colour entries stored in the file"},
    {"window_width", Width::Unsigned32, Names::None, "width of the dumped window"},
    {"window_height", Width::Unsigned32, Names::None, "height of the dumped window"},
    {"window_x", Width::Unsigned32, Names::None, "window position, x"},
    {"window_y", Width::Unsigned32, Names::None, "window position, y"},
    {"window_bdrwidth", Width::Unsigned32, Names::None, "window border width"},
}};

// The six 2-byte fields come last, so window_width sits at offset 28 and window_ncolors at 38.
// pixmap_format is the fifth word here but the third in X11, and its numbers have other names.
constexpr std::array<FieldLayout, 13> kX10Fields{{
    {"header_size", Width::Unsigned32, Names::None, "bytes before the colour map"},
    {"file_version", Width::Unsigned32, Names::None, "format version (6 for X10)"},
    {"display_type", Width::Unsigned32, Names::Visual, "kind of display, read like a visual class"},
    {"display_planes", Width::Signed32, Names::None, "bits per pixel"},
    {"pixmap_format", Width::Unsigned32, Names::X10Format, "how pixels are stored"},
    {"pixmap_width", Width::Signed32, Names::None, "pixels per row"},
    {"pixmap_height", Width::Signed32, Names::None, "rows"},
    {"window_width", Width::Unsigned16, Names::None, "width of the dumped window"},
    {"window_height", Width::Unsigned16, Names::None, "height of the dumped window"},
    {"window_x", Width::Unsigned16, Names::None, "window position, x"},
    {"window_y", Width::Unsigned16, Names::None, "window position, y"},
    {"window_bdrwidth", Width::Unsigned16, Names::None, "window border width"},
    {"window_ncolors", Width::Signed16, Names::None, "colour entries stored in the file"},
}};

// The casts come before the shifts because a byte of 0x80 or more, promoted to int, would not fit
// once shifted by 24. Bytes 00 00 00 64 give 100.
uint32_t bigEndian32(const uint8_t* bytes) {
    return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
           (static_cast<uint32_t>(bytes[2]) << 8) | bytes[3];
}

uint16_t bigEndian16(const uint8_t* bytes) {
    return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
}

// Signed widths are converted through the signed type of the same size before widening, so FF FF
// reads as -1 for Signed16 and 65535 for Unsigned16. int64_t holds either kind without loss.
int64_t readValue(const uint8_t* bytes, Width width) {
    switch (width) {
    case Width::Signed32:
        return static_cast<int32_t>(bigEndian32(bytes));
    case Width::Unsigned16:
        return bigEndian16(bytes);
    case Width::Signed16:
        return static_cast<int16_t>(bigEndian16(bytes));
    case Width::Unsigned32:
        break;
    }
    return bigEndian32(bytes);
}

size_t byteCount(Width width) {
    return width == Width::Unsigned16 || width == Width::Signed16 ? 2 : 4;
}

// A value's position in the list is its number. The negative test must come first, since a cast to
// unsigned would hide the sign in the message's logic; a value past the end, such as 7 in a list
// of 3, becomes "unknown (7)" instead of an error.
std::string nameFrom(int64_t value, const std::vector<const char*>& names) {
    if (value < 0 || static_cast<uint64_t>(value) >= names.size()) {
        return "unknown (" + std::to_string(value) + ")";
    }
    return names[static_cast<size_t>(value)];
}

// The same number can mean different things by generation: format 1 is XYPixmap in X11 but packed
// pixels in X10.
std::string valueName(Names names, int64_t value) {
    switch (names) {
    case Names::X11Format:
        return nameFrom(value, {"XYBitmap", "XYPixmap", "ZPixmap"});
    case Names::X10Format:
        return nameFrom(value, {"XY (bit planes)", "Z (packed pixels)"});
    case Names::Order:
        return nameFrom(value, {"LSBFirst", "MSBFirst"});
    case Names::Visual:
        return nameFrom(value, {"StaticGray", "GrayScale", "StaticColor", "PseudoColor",
                                "TrueColor", "DirectColor"});
    case Names::None:
        break;
    }
    return "";
}

// Reads without checking bounds, so the caller must first make sure that bytes covers the whole
// layout.
template <size_t N>
std::vector<HeaderField> readFields(const std::vector<uint8_t>& bytes,
                                    const std::array<FieldLayout, N>& layout) {
    std::vector<HeaderField> fields;
    size_t offset = 0;
    for (const FieldLayout& entry : layout) {
        const int64_t value = readValue(bytes.data() + offset, entry.width);
        fields.push_back({entry.name, value, entry.meaning, valueName(entry.names, value)});
        offset += byteCount(entry.width);
    }
    return fields;
}

// The window name: the text between the fixed header and header_size, up
// to its terminating zero.
std::string windowNameOf(const std::vector<uint8_t>& bytes, uint32_t headerSize) {
    // The nearest of three limits wins: the bytes at hand, the announced header size and the cap.
    // With header_size 107 and a longer file, the name has at most the 7 bytes from 100 to 106; if
    // none is zero, all 7 are taken.
    const size_t end =
        std::min<size_t>({bytes.size(), headerSize, kX11HeaderBytes + kLongestWindowName});
    // Also keeps first from lying beyond end in the search below.
    if (end <= kX11HeaderBytes) {
        return "";
    }
    const auto first = bytes.begin() + kX11HeaderBytes;
    return std::string(first,
                       std::find(first, bytes.begin() + static_cast<std::ptrdiff_t>(end), 0));
}

} // namespace

// The reference points into fields and lasts only as long as that vector is left alone. Names
// differ between generations: the stored colour count is ncolors in X11 and window_ncolors in X10.
const HeaderField& XwdHeader::field(const std::string& name) const {
    for (const HeaderField& entry : fields) {
        if (entry.name == name) {
            return entry;
        }
    }
    throw std::out_of_range("no header field " + name);
}

// Both generations begin with header_size and file_version, so 8 bytes are enough to tell them
// apart before a full header is required.
XwdHeader parseXwdHeader(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < 8) {
        throw HeaderError("the file ends before its header does");
    }
    const uint32_t headerSize = bigEndian32(bytes.data());
    const uint32_t version = bigEndian32(bytes.data() + 4);
    XwdHeader header;
    // The size is a minimum because header_size also counts the window name. Version decides as
    // well: 100 with version 7 is X11, 100 with version 6 is X10, and 99 with version 7 is
    // refused.
    if (headerSize >= kX11HeaderBytes && version == 7) {
        if (bytes.size() < kX11HeaderBytes) {
            throw HeaderError("the file ends before its X11 header does");
        }
        header.generation = XwdGeneration::X11;
        header.fields = readFields(bytes, kX11Fields);
        header.windowName = windowNameOf(bytes, headerSize);
    } else if (headerSize >= kX10HeaderBytes && version == 6) {
        if (bytes.size() < kX10HeaderBytes) {
            throw HeaderError("the file ends before its X10 header does");
        }
        // windowName stays empty for this generation, even when header_size exceeds 40.
        header.generation = XwdGeneration::X10;
        header.fields = readFields(bytes, kX10Fields);
    } else {
        throw HeaderError("not an XWD file (neither an X11 nor an X10 header)");
    }
    return header;
}

XwdHeader readXwdHeader(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw HeaderError("the file cannot be opened");
    }
    // A file shorter than the buffer is normal: the read then stops early and gcount tells how
    // much arrived. Trimming to that count matters, because parseXwdHeader would otherwise take
    // the zero filling for file content and its length checks would pass.
    std::vector<uint8_t> bytes(kX11HeaderBytes + kLongestWindowName);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(file.gcount()));
    return parseXwdHeader(bytes);
}

const char* generationName(XwdGeneration generation) {
    return generation == XwdGeneration::X11 ? "X11" : "X10";
}

} // namespace xwdhost
