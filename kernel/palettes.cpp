// Palettes behind PaletteHandles: grey ramps, the standard colour palettes
// and palettes made from entries. A handle is a slot index plus one, so 0
// never names a palette.
#include "xwd_kernel.h"

#include "fault_points.h"

#include <string.h>

#include <array>
#include <mutex>
#include <vector>

namespace {

// The entries start zeroed, so the bytes past 4 * count stay zero for a short palette, and readers
// that copy the whole array see defined values.
struct Palette {
    bool live = false;
    int32_t count = 0;
    std::array<uint8_t, size_t{KERNEL_MAX_PALETTE_ENTRIES} * 4> entries{};
};

// The lock guards both other fields. Slots are never erased, since a handle is an index and
// erasing one would shift the palettes after it. liveCount matches the number of slots marked
// live.
struct PaletteTable {
    std::mutex lock;
    std::vector<Palette> slots;
    int32_t liveCount = 0;
};

PaletteTable& table() {
    static PaletteTable palettes;
    return palettes;
}

// Stores one colour in the byte order blue, green, red, 0. The index is not checked, so callers
// keep it from 0 to 255.
void setEntry(Palette& palette, int32_t index, uint8_t red, uint8_t green, uint8_t blue) {
    uint8_t* entry = palette.entries.data() + size_t{4} * static_cast<size_t>(index);
    entry[0] = blue;
    entry[1] = green;
    entry[2] = red;
    entry[3] = 0;
}

// Copies the palette into the lowest free slot, or a new one at the end, and returns 0 on refusal.
// A released slot is reused, so an old handle value can later name a different palette.
PaletteHandle insert(const Palette& palette) {
    if (kernelFaultAllowance(KERNEL_SERVICE_PALETTE, 1) < 1) {
        return 0;
    }
    PaletteTable& palettes = table();
    std::lock_guard<std::mutex> guard(palettes.lock);
    size_t slot = 0;
    while (slot < palettes.slots.size() && palettes.slots[slot].live) {
        ++slot;
    }
    if (slot == palettes.slots.size()) {
        // Keeps slot + 1 below 0xFFFFFFFF.
        if (slot >= 0xFFFFFFFEu) {
            return 0;
        }
        palettes.slots.emplace_back();
    }
    palettes.slots[slot] = palette;
    // Must follow the copy, which overwrites the flag with the caller's false.
    palettes.slots[slot].live = true;
    ++palettes.liveCount;
    return static_cast<PaletteHandle>(slot + 1);
}

bool supportedDepth(int32_t bitsPerPixel) {
    return bitsPerPixel == 1 || bitsPerPixel == 4 || bitsPerPixel == 8;
}

// The 16 colours of the classic 4-bit text-mode palette.
constexpr uint8_t kSixteenColours[16][3] = {
    {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},  {0, 0, 128}, {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},    {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};

// 8 bits: a 6 x 6 x 6 colour cube in the first 216 entries, then a 40-step
// grey ramp.
void fillColourCube(Palette& palette) {
    int32_t index = 0;
    for (int red = 0; red < 6; ++red) {
        for (int green = 0; green < 6; ++green) {
            for (int blue = 0; blue < 6; ++blue) {
                // Six levels 51 apart reach exactly 255. Blue varies fastest, so a colour sits at
                // 36 * red + 6 * green + blue: levels 1, 2, 3 land at entry 51.
                setEntry(palette, index++, static_cast<uint8_t>(red * 51),
                         static_cast<uint8_t>(green * 51), static_cast<uint8_t>(blue * 51));
            }
        }
    }
    for (int step = 0; index < 256; ++step) {
        // Adding 19, about half of 39, rounds to the nearest grey: step 1 gives 274 / 39 = 7, and
        // step 39 gives 255 at entry 255.
        const uint8_t grey = static_cast<uint8_t>((step * 255 + 19) / 39);
        setEntry(palette, index++, grey, grey, grey);
    }
}

} // namespace

extern "C" {

PaletteHandle hostGreyPalette(int32_t bitsPerPixel) {
    if (!supportedDepth(bitsPerPixel)) {
        return 0;
    }
    Palette palette;
    palette.count = 1 << bitsPerPixel;
    for (int32_t i = 0; i < palette.count; ++i) {
        // Spreads the greys evenly from 0 to 255: steps of 255 at 1 bit, 17 at 4 bits and 1 at 8
        // bits. The depth check keeps the divisor at 1 or more.
        const uint8_t grey = static_cast<uint8_t>(i * 255 / (palette.count - 1));
        setEntry(palette, i, grey, grey, grey);
    }
    return insert(palette);
}

PaletteHandle hostColourPalette(int32_t bitsPerPixel) {
    if (!supportedDepth(bitsPerPixel)) {
        return 0;
    }
    Palette palette;
    palette.count = 1 << bitsPerPixel;
    if (bitsPerPixel == 1) {
        setEntry(palette, 0, 0, 0, 0);
        setEntry(palette, 1, 255, 255, 255);
    } else if (bitsPerPixel == 4) {
        for (int32_t i = 0; i < 16; ++i) {
            setEntry(palette, i, kSixteenColours[i][0], kSixteenColours[i][1],
                     kSixteenColours[i][2]);
        }
    } else {
        fillColourCube(palette);
    }
    return insert(palette);
}

PaletteHandle hostPaletteFromEntries(const uint8_t* entries, int32_t count) {
    if (entries == nullptr || count <= 0 || count > KERNEL_MAX_PALETTE_ENTRIES) {
        return 0;
    }
    Palette palette;
    palette.count = count;
    // The bytes are taken unchanged, the fourth of each entry included, so they must already be in
    // the table's order.
    memcpy(palette.entries.data(), entries, static_cast<size_t>(count) * 4);
    return insert(palette);
}

int32_t kernelPaletteEntries(PaletteHandle handle, uint8_t* entries, int32_t* count) {
    PaletteTable& palettes = table();
    std::lock_guard<std::mutex> guard(palettes.lock);
    if (handle == 0 || handle > palettes.slots.size() || !palettes.slots[handle - 1].live) {
        return 0;
    }
    const Palette& palette = palettes.slots[handle - 1];
    if (entries != nullptr) {
        // Copies all 1024 bytes whatever the count, so even a two-colour palette needs a full-size
        // buffer.
        memcpy(entries, palette.entries.data(), palette.entries.size());
    }
    if (count != nullptr) {
        *count = palette.count;
    }
    return 1;
}

void kernelReleasePalette(PaletteHandle handle) {
    PaletteTable& palettes = table();
    std::lock_guard<std::mutex> guard(palettes.lock);
    if (handle == 0 || handle > palettes.slots.size() || !palettes.slots[handle - 1].live) {
        return;
    }
    // Only the flag changes; the old entries remain until insert overwrites the slot.
    palettes.slots[handle - 1].live = false;
    --palettes.liveCount;
}

int32_t kernelPaletteCount(void) {
    PaletteTable& palettes = table();
    std::lock_guard<std::mutex> guard(palettes.lock);
    return palettes.liveCount;
}

} // extern "C"
