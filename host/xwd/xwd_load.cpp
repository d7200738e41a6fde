#include "xwd/xwd_load.h"

#include "image/pixels.h"
#include "xwd/status_text.h"
#include "xwd/xwd_error.h"
#include "xwd/xwd_info.h"
#include "xwd_kernel.h"

#include <array>
#include <exception>
#include <filesystem>
#include <system_error>

namespace xwdhost {

namespace {

struct LoadContext {
    LoadContext(RowSink& target, ImageFormat shape) : sink(target), format(std::move(shape)) {}

    RowSink& sink;
    ImageFormat format;
    BitmapHandle bitmap{};
    uint32_t rowsSeen = 0;
    std::exception_ptr error;
};

// The palette the filter installed, or a grey ramp for indexed rows that
// came without one (a visual class that maps values to colours itself).
Palette paletteOf(PaletteHandle handle, int bitsPerPixel) {
    std::array<uint8_t, size_t{KERNEL_MAX_PALETTE_ENTRIES} * 4> entries{};
    int32_t count = 0;
    if (handle == 0 || kernelPaletteEntries(handle, entries.data(), &count) != 1) {
        return isIndexed(bitsPerPixel) ? greyRamp(bitsPerPixel) : Palette{};
    }
    Palette palette(static_cast<size_t>(count));
    for (size_t i = 0; i < palette.size(); ++i) {
        palette[i] = {entries[4 * i + 2], entries[4 * i + 1], entries[4 * i]};
    }
    return palette;
}

void acceptRow(LoadContext& context, const uint8_t* row, int32_t rowIndex) {
    if (rowIndex < 0 || static_cast<uint32_t>(rowIndex) != context.rowsSeen ||
        context.rowsSeen >= context.format.height) {
        throw XwdError("the filter delivered row " + std::to_string(rowIndex) + " out of turn");
    }
    if (context.rowsSeen == 0) {
        context.format.palette = paletteOf(context.bitmap.palette, context.format.bitsPerPixel);
        context.sink.begin(context.format);
    }
    context.sink.writeRow(row);
    ++context.rowsSeen;
}

// The row callback. Nothing may be thrown back into the filter: a failure
// is kept for the host and the load is stopped with status 0.
int32_t onRow(void* userData, BitmapHandle* bitmap, const uint8_t* row, uint32_t flags,
              int32_t rowIndex, int32_t rowCount, uint32_t callbackWord) {
    (void)bitmap;
    (void)flags;
    (void)rowCount;
    (void)callbackWord;
    auto& context = *static_cast<LoadContext*>(userData);
    try {
        acceptRow(context, row, rowIndex);
        return FLT_OK;
    } catch (...) {
        context.error = std::current_exception();
        return 0;
    }
}

ImageFormat formatFromInfo(const XwdInfo& info) {
    if (info.bitsPerPixel == 0) {
        throw XwdError("the file has no bit planes, so no pixels to show");
    }
    if (!isIndexed(info.bitsPerPixel) && info.bitsPerPixel != 32) {
        throw XwdError(statusMessage(FLT_ERR_DEPTH) + " (" + std::to_string(info.bitsPerPixel) +
                           ")",
                       FLT_ERR_DEPTH);
    }
    if (info.width <= 0 || info.height <= 0) {
        throw XwdError(statusMessage(FLT_ERR_FORMAT) + " (no pixels)", FLT_ERR_FORMAT);
    }
    ImageFormat format;
    format.width = static_cast<uint32_t>(info.width);
    format.height = static_cast<uint32_t>(info.height);
    format.bitsPerPixel = info.bitsPerPixel;
    return format;
}

// The filter installs a palette that belongs to the host from then on,
// even when the load fails afterwards.
class PaletteRelease {
  public:
    explicit PaletteRelease(const BitmapHandle& bitmap) : bitmap_(bitmap) {}
    ~PaletteRelease() { kernelReleasePalette(bitmap_.palette); }
    PaletteRelease(const PaletteRelease&) = delete;
    PaletteRelease& operator=(const PaletteRelease&) = delete;

  private:
    const BitmapHandle& bitmap_;
};

// Every pixel takes at least one bit of the file, so an image of more
// pixels than eight times the file's bytes cannot all be there. Refusing it
// before the first row keeps a hostile header from making the sink set
// aside room for a picture the file does not hold (a toolkit's bitmap is
// made whole when the first row comes).
void checkFileHoldsPixels(uint64_t fileBytes, const ImageFormat& format) {
    const uint64_t pixels = uint64_t{format.width} * format.height;
    if (pixels / 8 > fileBytes) {
        throw XwdError(statusMessage(FLT_ERR_READ) + " (" + std::to_string(format.width) + " x " +
                           std::to_string(format.height) + " pixels in " +
                           std::to_string(fileBytes) + " bytes)",
                       FLT_ERR_READ);
    }
}

// The file's size; files of no known size (pipes) are left to the filter,
// which stops at their end.
uint64_t sizeOrUnbounded(const std::string& path) {
    std::error_code error;
    const uintmax_t fileBytes = std::filesystem::file_size(path, error);
    return error ? UINT64_MAX : static_cast<uint64_t>(fileBytes);
}

} // namespace

void loadXwd(const FilterLibrary& filter, const std::string& path, RowSink& sink) {
    loadXwdOfSize(filter, path, sizeOrUnbounded(path), sink);
}

void loadXwdOfSize(const FilterLibrary& filter, const std::string& name, uint64_t fileBytes,
                   RowSink& sink) {
    LoadContext context(sink, formatFromInfo(xwdInfo(filter, name)));
    checkFileHoldsPixels(fileBytes, context.format);
    LoadRequest request{};
    request.fileName = name.c_str();
    request.bitmap = &context.bitmap;
    request.rowCallback = onRow;
    request.userData = &context;
    int32_t status = 0;
    {
        const PaletteRelease release(context.bitmap);
        status = filter.load(&request);
    }
    if (context.error) {
        std::rethrow_exception(context.error);
    }
    if (status != FLT_OK) {
        throw XwdError(statusMessage(status), status);
    }
    if (context.rowsSeen != context.format.height) {
        throw XwdError("the filter delivered " + std::to_string(context.rowsSeen) + " of " +
                       std::to_string(context.format.height) + " rows");
    }
    sink.finish();
}

} // namespace xwdhost
