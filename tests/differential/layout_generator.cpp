/*
 * Builds a random XWD dump in memory by asking a Choices stream for one number after another.
 * chooseHeader settles the fields in order of dependence (format, depth, bits per pixel, then row
 * length), and generateDump writes header, name, colour map and pixel data from them. The bytes
 * depend on nothing but the answers, so adding, removing or reordering a draw changes what an
 * existing seed or fuzzer input produces. Header words stay plain integers until appendWord
 * serialises them.
 */
#include "layout_generator.h"

#include <algorithm>

namespace xwddiff {

namespace {

constexpr uint32_t kXYBitmap = 0;
constexpr uint32_t kXYPixmap = 1;
constexpr uint32_t kZPixmap = 2;

struct Header {
    // 25 words make the 100 bytes generateDump counts before the name; the last three have no
    // Field and stay 0.
    uint32_t words[25] = {};
};

// Indexes into Header::words, in file order. The three masks must stay adjacent, because
// chooseMasks addresses them as one array.
enum Field : int {
    FIELD_HEADER_SIZE,
    FIELD_FILE_VERSION,
    FIELD_PIXMAP_FORMAT,
    FIELD_PIXMAP_DEPTH,
    FIELD_PIXMAP_WIDTH,
    FIELD_PIXMAP_HEIGHT,
    FIELD_XOFFSET,
    FIELD_BYTE_ORDER,
    FIELD_BITMAP_UNIT,
    FIELD_BITMAP_BIT_ORDER,
    FIELD_BITMAP_PAD,
    FIELD_BITS_PER_PIXEL,
    FIELD_BYTES_PER_LINE,
    FIELD_VISUAL_CLASS,
    FIELD_RED_MASK,
    FIELD_GREEN_MASK,
    FIELD_BLUE_MASK,
    FIELD_BITS_PER_RGB,
    FIELD_COLORMAP_ENTRIES,
    FIELD_NCOLORS,
    FIELD_WINDOW_WIDTH,
    FIELD_WINDOW_HEIGHT,
};

uint32_t pick(Choices& choices, const std::vector<uint32_t>& values) {
    return values[choices.below(static_cast<uint32_t>(values.size()))];
}

uint32_t chooseDepth(Choices& choices, uint32_t format) {
    if (format == kXYBitmap) {
        return 1;
    }
    switch (choices.below(3)) {
    case 0:
        return 1 + choices.below(8); // the indexed depths
    case 1:
        return pick(choices, {12, 15, 16, 24, 30, 32}); // what servers offer
    default:
        return 1 + choices.below(32);
    }
}

uint32_t chooseBitsPerPixel(Choices& choices, uint32_t format, uint32_t depth) {
    if (format != kZPixmap) {
        return 1;
    }
    std::vector<uint32_t> legal;
    // A pixel must hold its depth: depth 12 leaves 16, 24 and 32, depth 30 only 32. The list is
    // never empty up to depth 32, which pick relies on.
    for (uint32_t bits : {1u, 4u, 8u, 16u, 24u, 32u}) {
        if (bits >= depth && (bits != 1 || depth == 1)) {
            legal.push_back(bits);
        }
    }
    return pick(choices, legal);
}

// A run of `width` ones starting at bit `low`, kept inside the depth.
uint32_t contiguousMask(uint32_t width, uint32_t low, uint32_t depth) {
    // 64-bit arithmetic keeps a shift by 32 defined. Width 5 at low 11 gives 0x1F << 11 = 0xF800.
    const uint64_t run = ((uint64_t{1} << width) - 1) << low;
    const uint64_t inside = depth >= 32 ? 0xFFFFFFFFull : (uint64_t{1} << depth) - 1;
    return static_cast<uint32_t>(run & inside);
}

uint32_t randomMask(Choices& choices, uint32_t depth) {
    if (choices.oneIn(6)) {
        return 0;
    }
    const uint32_t width = 1 + choices.below(std::min<uint32_t>(depth, 16));
    const uint32_t low = choices.below(depth - std::min(width, depth) + 1);
    return contiguousMask(width, low, depth);
}

// Disjoint channels side by side, as X servers lay them out, with random
// widths; or three independent runs that may overlap or be empty.
void chooseMasks(Choices& choices, uint32_t depth, Header* header) {
    uint32_t* masks = &header->words[FIELD_RED_MASK];
    if (choices.oneIn(2) && depth >= 3) {
        uint32_t low = 0;
        const uint32_t order = choices.below(2); // red high or blue high
        for (int i = 0; i < 3; ++i) {
            const uint32_t left = depth - low;
            // Channels fill up from bit 0. Each draw leaves a bit for every later channel and the
            // last takes the rest, so together they cover the depth: at depth 16, widths 5 and 6
            // leave 5, and with red high the masks are 0x1F for blue, 0x7E0 for green and 0xF800
            // for red.
            const uint32_t width =
                i == 2 ? left : 1 + choices.below(std::max<uint32_t>(left - (2 - i), 1));
            const int channel = order == 0 ? 2 - i : i;
            masks[channel] = contiguousMask(width, low, depth);
            low += width;
            if (low >= depth) {
                break;
            }
        }
    } else {
        for (int i = 0; i < 3; ++i) {
            masks[i] = randomMask(choices, depth);
        }
    }
    // Three empty runs would leave no colour bits at all, so one mask gets a run from bit 0.
    if ((masks[0] | masks[1] | masks[2]) == 0) {
        masks[choices.below(3)] = contiguousMask(1 + choices.below(depth), 0, depth);
    }
}

uint32_t chooseColourCount(Choices& choices, uint32_t depth) {
    if (choices.oneIn(3)) {
        return 0;
    }
    if (depth <= 8) {
        return choices.oneIn(2) ? (1u << depth) : choices.below(257);
    }
    if (choices.oneIn(2)) {
        return 1u << std::min<uint32_t>((depth + 2) / 3, 11); // one channel's levels
    }
    return choices.below(2100);
}

uint32_t roundUpBytes(uint64_t bits, uint32_t pad) {
    // Counts whole pad units, then turns them into bytes: 37 bits with pad 32 are 2 units, 8
    // bytes.
    return static_cast<uint32_t>((bits + pad - 1) / pad * (pad / 8));
}

Header chooseHeader(Choices& choices) {
    Header header;
    uint32_t* w = header.words;
    w[FIELD_FILE_VERSION] = 7;
    w[FIELD_PIXMAP_FORMAT] = choices.below(3);
    w[FIELD_PIXMAP_DEPTH] = chooseDepth(choices, w[FIELD_PIXMAP_FORMAT]);
    w[FIELD_BITS_PER_PIXEL] =
        chooseBitsPerPixel(choices, w[FIELD_PIXMAP_FORMAT], w[FIELD_PIXMAP_DEPTH]);
    w[FIELD_PIXMAP_WIDTH] = choices.oneIn(6) ? 100 + choices.below(300) : 1 + choices.below(80);
    w[FIELD_PIXMAP_HEIGHT] = 1 + choices.below(4);
    w[FIELD_XOFFSET] = choices.oneIn(2) ? 0 : choices.below(70);
    w[FIELD_BYTE_ORDER] = choices.below(2);
    w[FIELD_BITMAP_UNIT] = pick(choices, {8, 16, 32});
    w[FIELD_BITMAP_BIT_ORDER] = choices.below(2);
    w[FIELD_BITMAP_PAD] = pick(choices, {8, 16, 32});
    // XInitImage's least row; for 1-bit ZPixmap rows, which XGetPixel reads
    // from bit xoffset on like bitmaps, the row must also hold the xoffset
    // (otherwise pixels would begin in the next row).
    const bool bitmapRows = w[FIELD_PIXMAP_FORMAT] != kZPixmap || w[FIELD_BITS_PER_PIXEL] == 1;
    const uint64_t rowBits = bitmapRows ? uint64_t{w[FIELD_PIXMAP_WIDTH]} + w[FIELD_XOFFSET]
                                        : uint64_t{w[FIELD_PIXMAP_WIDTH]} * w[FIELD_BITS_PER_PIXEL];
    w[FIELD_BYTES_PER_LINE] = roundUpBytes(rowBits, w[FIELD_BITMAP_PAD]);
    // The 0 to 8 extra bytes may give a row length that is no multiple of the pad.
    if (choices.oneIn(3)) {
        w[FIELD_BYTES_PER_LINE] += choices.below(9);
    }
    w[FIELD_VISUAL_CLASS] = choices.below(6);
    const uint32_t depth = w[FIELD_PIXMAP_DEPTH];
    const bool direct = w[FIELD_VISUAL_CLASS] == 4 || w[FIELD_VISUAL_CLASS] == 5;
    // Deep images always get masks, direct classes of up to 8 bits usually, others now and then.
    // The rest keep three zero masks.
    if (depth > 8 || (direct && !choices.oneIn(4)) || choices.oneIn(8)) {
        chooseMasks(choices, depth, &header);
    }
    w[FIELD_BITS_PER_RGB] = 1 + choices.below(16);
    w[FIELD_NCOLORS] = chooseColourCount(choices, depth);
    w[FIELD_COLORMAP_ENTRIES] = choices.oneIn(2) ? w[FIELD_NCOLORS] : choices.below(4097);
    w[FIELD_WINDOW_WIDTH] = w[FIELD_PIXMAP_WIDTH];
    w[FIELD_WINDOW_HEIGHT] = w[FIELD_PIXMAP_HEIGHT];
    return header;
}

void appendWord(Bytes& out, uint32_t word) {
    // Header and colour-map words go out most significant byte first, whatever FIELD_BYTE_ORDER
    // says.
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(word >> shift));
    }
}

void appendRandom(Choices& choices, Bytes& out, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) {
        out.push_back(static_cast<uint8_t>(choices.below(256)));
    }
}

} // namespace

// Joins up to two bytes, the first one high, and takes the remainder: 0x12 0x34 with limit 100 is
// 4660, giving 60. Once the input has run out, every oneIn is true and the dump is still
// completed.
uint32_t InputChoices::below(uint32_t limit) {
    uint32_t value = 0;
    for (int i = 0; i < 2 && used_ < size_; ++i) {
        value = (value << 8) | data_[used_++];
    }
    return value % limit;
}

Bytes generateDump(Choices& choices) {
    Header header = chooseHeader(choices);
    uint32_t* w = header.words;
    const uint32_t nameLength = choices.oneIn(2) ? 0 : choices.below(24);
    // The header size includes the name, so it has to be set before the words are written below.
    w[FIELD_HEADER_SIZE] = 100 + nameLength;
    Bytes file;
    for (uint32_t word : header.words) {
        appendWord(file, word);
    }
    for (uint32_t i = 0; i < nameLength; ++i) {
        file.push_back(i + 1 == nameLength ? 0 : static_cast<uint8_t>('a' + choices.below(26)));
    }
    for (uint32_t i = 0; i < w[FIELD_NCOLORS]; ++i) {
        appendWord(file, i);
        appendRandom(choices, file, 6); // red, green, blue
        file.push_back(7);
        file.push_back(0);
    }
    // An XYPixmap stores a full set of rows for each bit of depth, the other formats just one set.
    const uint64_t planes = w[FIELD_PIXMAP_FORMAT] == kXYPixmap ? w[FIELD_PIXMAP_DEPTH] : 1;
    appendRandom(choices, file, planes * w[FIELD_PIXMAP_HEIGHT] * w[FIELD_BYTES_PER_LINE]);
    if (choices.oneIn(4)) {
        appendRandom(choices, file, choices.below(16));
    }
    return file;
}

} // namespace xwddiff
