/*
 * Reads the header of an XWD file into a typed record and a list of described fields. The two
 * leading words choose between X11 and X10, the format layer converts the bytes to a host-order
 * record, and the field list is then built from that record. Each field's name and place come from
 * the format layer's table and its explanation from a table here, paired by index. Input that is
 * too short or of neither generation ends in HeaderError.
 */
#include "xwd/xwd_header.h"

#include "xwd_layout.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <fstream>

namespace xwdhost {

namespace {

// Bounds both what readXwdHeader reads and the name that is kept, because header_size is a 32-bit
// number from the file and could claim gigabytes.
constexpr size_t kLongestWindowName = 4096;

// Selects the list that turns a field's number into a word; None marks a plain number, whose
// valueName stays empty.
enum class Names { None, X11Format, X10Format, Order, Visual };

// What a field says, for people. The field's name, place and width are the
// format layer's (xwd_layout.h); `offset` ties each entry to its field.
struct FieldText {
    // Used only by the compile-time order check; at run time the entries are matched by index.
    size_t offset;
    Names names;
    const char* meaning;
};

#define FIELD(record, name) offsetof(record, name)

// The format layer sets the length. An entry too many does not compile, and a missing one leaves a
// zero-filled last entry whose offset fails the order check below.
constexpr std::array<FieldText, xwdlayout::kX11FieldCount> kX11Texts{{
    {FIELD(XwdHeaderX11, header_size), Names::None,
     "bytes before the colour map (header and window name)"},
    {FIELD(XwdHeaderX11, file_version), Names::None, "format version (7 for X11)"},
    {FIELD(XwdHeaderX11, pixmap_format), Names::X11Format, "how pixels are stored"},
    {FIELD(XwdHeaderX11, pixmap_depth), Names::None, "significant bits of a pixel value"},
    {FIELD(XwdHeaderX11, pixmap_width), Names::None, "pixels per row"},
    {FIELD(XwdHeaderX11, pixmap_height), Names::None, "rows"},
    {FIELD(XwdHeaderX11, xoffset), Names::None, "pixels to skip at the start of each row"},
    {FIELD(XwdHeaderX11, byte_order), Names::Order, "byte order of pixel data"},
    {FIELD(XwdHeaderX11, bitmap_unit), Names::None, "bits in a scan-line unit"},
    {FIELD(XwdHeaderX11, bitmap_bit_order), Names::Order, "bit order within a unit"},
    {FIELD(XwdHeaderX11, bitmap_pad), Names::None,
     "rows are padded to a multiple of this many bits"},
    {FIELD(XwdHeaderX11, bits_per_pixel), Names::None, "bits a stored pixel takes"},
    {FIELD(XwdHeaderX11, bytes_per_line), Names::None, "bytes of one stored row"},
    {FIELD(XwdHeaderX11, visual_class), Names::Visual, "how pixel values become colours"},
    {FIELD(XwdHeaderX11, red_mask), Names::None, "bits of a pixel that hold red"},
    {FIELD(XwdHeaderX11, green_mask), Names::None, "bits of a pixel that hold green"},
    {FIELD(XwdHeaderX11, blue_mask), Names::None, "bits of a pixel that hold blue"},
    {FIELD(XwdHeaderX11, bits_per_rgb), Names::None, "significant bits of each colour channel"},
    {FIELD(XwdHeaderX11, colormap_entries), Names::None, "entries of the screen's colour map"},
    {FIELD(XwdHeaderX11, ncolors), Names::None, "colour entries stored in the file"},
    {FIELD(XwdHeaderX11, window_width), Names::None, "width of the dumped window"},
    {FIELD(XwdHeaderX11, window_height), Names::None, "height of the dumped window"},
    {FIELD(XwdHeaderX11, window_x), Names::None, "window position, x"},
    {FIELD(XwdHeaderX11, window_y), Names::None, "window position, y"},
    {FIELD(XwdHeaderX11, window_bdrwidth), Names::None, "window border width"},
}};

// X10 has its own pixmap_format list because the numbers differ: 1 is XYPixmap in X11 but packed Z
// pixels in X10.
constexpr std::array<FieldText, xwdlayout::kX10FieldCount> kX10Texts{{
    {FIELD(XwdHeaderX10, header_size), Names::None, "bytes before the colour map"},
    {FIELD(XwdHeaderX10, file_version), Names::None, "format version (6 for X10)"},
    {FIELD(XwdHeaderX10, display_type), Names::Visual, "kind of display, read like a visual class"},
    {FIELD(XwdHeaderX10, display_planes), Names::None, "bits per pixel"},
    {FIELD(XwdHeaderX10, pixmap_format), Names::X10Format, "how pixels are stored"},
    {FIELD(XwdHeaderX10, pixmap_width), Names::None, "pixels per row"},
    {FIELD(XwdHeaderX10, pixmap_height), Names::None, "rows"},
    {FIELD(XwdHeaderX10, window_width), Names::None, "width of the dumped window"},
    {FIELD(XwdHeaderX10, window_height), Names::None, "height of the dumped window"},
    {FIELD(XwdHeaderX10, window_x), Names::None, "window position, x"},
    {FIELD(XwdHeaderX10, window_y), Names::None, "window position, y"},
    {FIELD(XwdHeaderX10, window_bdrwidth), Names::None, "window border width"},
    {FIELD(XwdHeaderX10, window_ncolors), Names::None, "colour entries stored in the file"},
}};

#undef FIELD

// Each text entry describes the field the format layer has in its place.
template <size_t N>
constexpr bool inFieldOrder(const std::array<FieldText, N>& texts,
                            const xwdlayout::HeaderField (&fields)[N]) {
    for (size_t i = 0; i < N; ++i) {
        if (texts[i].offset != fields[i].offset) {
            return false;
        }
    }
    return true;
}
// Without these checks, a field added or moved in the format layer could silently be shown with
// another field's meaning.
static_assert(inFieldOrder(kX11Texts, xwdlayout::kX11Fields), "X11 texts in field order");
static_assert(inFieldOrder(kX10Texts, xwdlayout::kX10Fields), "X10 texts in field order");

// The value is the position in the list, so the order of the names matters. With three names, 2
// gives the last one, while 3 or -1 gives "unknown (3)" or "unknown (-1)" instead of failing.
std::string nameFrom(int64_t value, const std::vector<const char*>& names) {
    if (value < 0 || static_cast<uint64_t>(value) >= names.size()) {
        return "unknown (" + std::to_string(value) + ")";
    }
    return names[static_cast<size_t>(value)];
}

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

template <size_t N>
std::vector<HeaderField> describeFields(const void* record,
                                        const xwdlayout::HeaderField (&fields)[N],
                                        const std::array<FieldText, N>& texts) {
    std::vector<HeaderField> described;
    for (size_t i = 0; i < N; ++i) {
        // Reads from the converted record, not from the file's bytes, so recordFromFile has to run
        // first. The 64-bit type holds signed and unsigned 32-bit fields alike.
        const int64_t value = xwdlayout::fieldValue(record, fields[i]);
        described.push_back(
            {fields[i].name, value, texts[i].meaning, valueName(texts[i].names, value)});
    }
    return described;
}

// The window name: the text between the fixed header and header_size, up
// to its terminating zero.
std::string windowNameOf(const std::vector<uint8_t>& bytes, uint32_t headerSize) {
    // The name ends at the nearest of three limits: the bytes at hand, the header's claimed size
    // and the cap. With a fixed header of 100 bytes and header_size 112, at most 12 bytes are
    // searched.
    const size_t end =
        std::min<size_t>({bytes.size(), headerSize, XWD_X11_HEADER_SIZE + kLongestWindowName});
    // A header_size equal to the fixed header means there is no name. Returning here also keeps
    // the range below from running backwards.
    if (end <= XWD_X11_HEADER_SIZE) {
        return "";
    }
    // When no zero is found, std::find returns the end of the range, so an unterminated name is
    // taken up to the limit.
    const auto first = bytes.begin() + XWD_X11_HEADER_SIZE;
    return std::string(first,
                       std::find(first, bytes.begin() + static_cast<std::ptrdiff_t>(end), 0));
}

} // namespace

XwdHeader parseXwdHeader(const std::vector<uint8_t>& bytes) {
    // Both leading words are read before the generation is known, so they must be present first.
    if (bytes.size() < xwdlayout::kLeadingWordBytes) {
        throw HeaderError("the file ends before its header does");
    }
    // The words are taken as big-endian whatever the host; a header stored the other way round
    // matches neither version and is refused.
    const uint32_t headerSize = xwdlayout::bigEndian32(bytes.data());
    const uint32_t version = xwdlayout::bigEndian32(bytes.data() + 4);
    XwdHeader header;
    // The size may exceed the fixed header, since an X11 header_size also counts the window name.
    // The version must match exactly, so no input fits both branches.
    if (headerSize >= XWD_X11_HEADER_SIZE && version == XWD_X11_VERSION) {
        // header_size is only a claim; this tests the bytes really present before the whole record
        // is copied from them.
        if (bytes.size() < XWD_X11_HEADER_SIZE) {
            throw HeaderError("the file ends before its X11 header does");
        }
        header.generation = XwdGeneration::X11;
        xwdlayout::recordFromFile(bytes.data(), &header.x11, xwdlayout::kHeaderX11Shape);
        header.fields = describeFields(&header.x11, xwdlayout::kX11Fields, kX11Texts);
        header.windowName = windowNameOf(bytes, headerSize);
    } else if (headerSize >= XWD_X10_HEADER_SIZE && version == XWD_X10_VERSION) {
        if (bytes.size() < XWD_X10_HEADER_SIZE) {
            throw HeaderError("the file ends before its X10 header does");
        }
        // The x11 record stays zeroed and windowName empty for this generation, so callers must
        // look at generation before choosing a record.
        header.generation = XwdGeneration::X10;
        xwdlayout::recordFromFile(bytes.data(), &header.x10, xwdlayout::kHeaderX10Shape);
        header.fields = describeFields(&header.x10, xwdlayout::kX10Fields, kX10Texts);
    } else {
        throw HeaderError("not an XWD file (neither an X11 nor an X10 header)");
    }
    return header;
}

XwdHeader readXwdHeader(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // Uses the same exception type as a bad header, so callers have one failure to catch.
    if (!file) {
        throw HeaderError("the file cannot be opened");
    }
    // Large enough for the fixed header and the longest name kept, so pixel data may be read along
    // with a short header; parsing stops at header_size.
    std::vector<uint8_t> bytes(XWD_X11_HEADER_SIZE + kLongestWindowName);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A file shorter than the buffer is normal and sets the stream's fail state, so the byte count
    // is used instead. Without the trim, the buffer's zero filling would pass for file contents
    // and the length checks in parseXwdHeader could not notice a truncated header.
    bytes.resize(static_cast<size_t>(file.gcount()));
    return parseXwdHeader(bytes);
}

const char* generationName(XwdGeneration generation) {
    return generation == XwdGeneration::X11 ? "X11" : "X10";
}

} // namespace xwdhost
