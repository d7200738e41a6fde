/*
 * Plays the host for a save from a bitmap held in memory. prepareSaveHost fills in the record
 * once, and saveFromHost can then be called on it repeatedly. The callbacks receive only the
 * bitmap handle, so they find their SaveHost through the address stored in its first bytes. The
 * row buffer is the one piece of state that comes and goes with a save: prepare creates it and
 * release frees it.
 */
#include "save_host.h"

#include <cstring>

namespace xwdbench {

namespace {

// The bitmap's first host bytes hold the address of its SaveHost.
static_assert(sizeof(void*) <= sizeof(BitmapHandle::hostBytes0), "room for the address");

// Copies the address out with memcpy because a byte array need not be aligned for a pointer.
SaveHost* hostOf(const BitmapHandle* bitmap) {
    void* address = nullptr;
    std::memcpy(&address, bitmap->hostBytes0, sizeof address);
    return static_cast<SaveHost*>(address);
}

int32_t prepare(BitmapHandle* bitmap, ImageDescriptor** descriptor, int32_t bitsPerPixel,
                uint32_t* flags, uint8_t** rowBuffer, int32_t rowCount, uint32_t firstWord,
                uint32_t secondWord, PaletteBlock** paletteBlock) {
    (void)flags;
    (void)rowCount;
    (void)firstWord;
    (void)secondWord;
    SaveHost* host = hostOf(bitmap);
    if (bitsPerPixel != bitmap->bitsPerPixel) {
        return FLT_ERR_DEPTH; // this host keeps its pixels at one depth only
    }
    // The filter gets a pointer into this vector, so it must not be resized until release.
    host->rowBuffer.assign(host->rowBytes, 0);
    *descriptor = &host->descriptor;
    *rowBuffer = host->rowBuffer.data();
    *paletteBlock = &host->palette;
    return FLT_OK;
}

int32_t release(BitmapHandle* bitmap, ImageDescriptor** descriptor, uint32_t* flags,
                uint8_t** rowBuffer, PaletteBlock** paletteBlock) {
    (void)flags;
    SaveHost* host = hostOf(bitmap);
    // Assigning an empty vector gives the memory back, which clear would not do. The descriptor
    // and palette belong to the host and stay for the next save.
    host->rowBuffer = std::vector<uint8_t>();
    *descriptor = nullptr;
    *rowBuffer = nullptr;
    *paletteBlock = nullptr;
    return FLT_OK;
}

// Rows are copied as stored, without conversion, since prepare has refused any depth but the
// bitmap's own. The index is not checked and must lie below the bitmap height.
int32_t getRow(BitmapHandle* bitmap, ImageDescriptor* descriptor, uint8_t* rowBuffer,
               int32_t rowIndex, int32_t rowCount, uint32_t flags, uint32_t firstWord,
               uint32_t secondWord, PaletteBlock* paletteBlock) {
    (void)descriptor;
    (void)rowCount;
    (void)flags;
    (void)firstWord;
    (void)secondWord;
    (void)paletteBlock;
    const SaveHost* host = hostOf(bitmap);
    std::memcpy(rowBuffer, host->pixels.data() + static_cast<uint64_t>(rowIndex) * host->rowBytes,
                host->rowBytes);
    return FLT_OK;
}

void fillGreyPalette(PaletteBlock* palette, int32_t bitsPerPixel) {
    // Depths of 8 bits and above fill 256 entries, so the shift is used only for small depths. At
    // 4 bits there are 16 entries in steps of 17, and entry 5 is 85.
    const uint32_t count = bitsPerPixel >= 8 ? 256 : 1u << bitsPerPixel;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t level = static_cast<uint8_t>(i * 255 / (count - 1));
        palette->entries[i][0] = level;
        palette->entries[i][1] = level;
        palette->entries[i][2] = level;
    }
}

void fillPseudoRandom(std::vector<uint8_t>& bytes) {
    uint32_t state = 0x12345678u;
    for (uint8_t& byte : bytes) {
        // Unsigned overflow wraps, which gives the generator its modulus of 2^32. The top byte is
        // taken because the low bits of such a generator repeat after short periods.
        state = state * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(state >> 24);
    }
}

} // namespace

void prepareSaveHost(SaveHost* host, uint32_t width, uint32_t height, int32_t bitsPerPixel) {
    const void* address = host;
    // Copying or moving the host after this would leave the stored address pointing at the old
    // record.
    std::memcpy(host->bitmap.hostBytes0, &address, sizeof address);
    host->bitmap.height = static_cast<int32_t>(height);
    host->bitmap.bitsPerPixel = bitsPerPixel;
    host->width = width;
    // Rows are padded to 32-bit units: 10 pixels of 8 bits are 80 bits, which take 3 units or 12
    // bytes.
    host->rowBytes = (uint64_t{width} * static_cast<uint32_t>(bitsPerPixel) + 31) / 32 * 4;
    host->descriptor.width = static_cast<int32_t>(width);
    host->descriptor.height = static_cast<int32_t>(height);
    host->descriptor.rowByteCount = static_cast<int32_t>(host->rowBytes);
    fillGreyPalette(&host->palette, bitsPerPixel);
    host->pixels.resize(host->rowBytes * height);
    fillPseudoRandom(host->pixels);
}

int32_t saveFromHost(SaveHost* host, const std::string& path, int32_t format) {
    SaveRequest request{};
    request.fileName = path.c_str();
    request.bitmap = &host->bitmap;
    // Asks for the bitmap's own depth, the only one that prepare accepts.
    request.requestedBitsPerPixel = host->bitmap.bitsPerPixel;
    request.format = format;
    request.prepare = prepare;
    request.release = release;
    request.getRow = getRow;
    return fltSave(&request);
}

} // namespace xwdbench
