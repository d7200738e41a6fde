// Encoding: RGBA pixels to an XWD file, through fltSave and the native
// host's own save callbacks and depth converters, so that the web build
// writes what xwdconv writes.
#include "web_result.h"

#include "host_api.h"
#include "memory_files.h"
#include "xwd/save_callbacks.h"
#include "xwd/status_text.h"
#include "xwd/xwd_error.h"
#include "xwd/xwd_save.h"

#include <emscripten/emscripten.h>
#include <stdlib.h>
#include <string.h>

#include <new>
#include <string>

namespace {

constexpr const char* kOutputName = "encode-output.xwd";

// api.js sets Module.xwdEncodeRow for each encode: it copies row `y` of the
// caller's RGBA pixels to `row`. The pixels stay on the script side, so an
// encode does not hold a second copy of the picture.
EM_JS(void, copyCallerRow, (uint32_t y, uint8_t* row), { Module["xwdEncodeRow"](y, row); });

// The caller's RGBA pixels as a host source of 32-bit rows (blue, green,
// red, 0); alpha is dropped, as XWD has none.
class RgbaRows : public xwdhost::RowSource {
  public:
    RgbaRows(uint32_t width, uint32_t height) {
        format_.width = width;
        format_.height = height;
        format_.bitsPerPixel = 32;
    }
    const xwdhost::ImageFormat& format() const override { return format_; }
    void readRow(uint8_t* row) override {
        if (nextRow_ >= format_.height) {
            memset(row, 0, size_t{4} * format_.width);
            return;
        }
        copyCallerRow(nextRow_, row);
        for (size_t x = 0; x < format_.width; ++x) {
            uint8_t* pixel = row + 4 * x;
            const uint8_t red = pixel[0];
            pixel[0] = pixel[2];
            pixel[2] = red;
            pixel[3] = 0;
        }
        ++nextRow_;
    }
    void restart() override { nextRow_ = 0; }

  private:
    xwdhost::ImageFormat format_;
    uint32_t nextRow_ = 0;
};

// About the size of the file a save of `source` at `depth` writes: its rows
// with pixels of up to 32 bits padded to whole words, and room for the
// header and colour map. Only a first size for the output buffer.
uint64_t likelyFileBytes(const xwdhost::RowSource& source, int depth) {
    const uint64_t bits = depth <= 8 ? static_cast<uint64_t>(depth) : 32;
    const uint64_t rowBytes = (source.format().width * bits + 31) / 32 * 4;
    return rowBytes * source.format().height + 65536;
}

// fltSave into the named memory file, as the native host's saveXwd does
// into a file on disk.
void save(xwdhost::RowSource& source, int32_t bitsPerPixel, bool x10) {
    xwdhost::CensusCache census;
    xwdhost::SaveOptions options;
    options.generation = x10 ? xwdhost::XwdGeneration::X10 : xwdhost::XwdGeneration::X11;
    options.bitsPerPixel = bitsPerPixel;
    const int depth = xwdhost::chooseSaveDepth(source, census, options);
    memoryFileExpect(kOutputName, likelyFileBytes(source, depth));
    xwdhost::SaveSession session(source, census);
    SaveRequest request{};
    request.fileName = kOutputName;
    request.bitmap = &session.bitmap;
    request.requestedBitsPerPixel = depth;
    request.format = x10 ? FMT_XWD_X10 : FMT_XWD_X11;
    request.prepare = xwdhost::prepareRows;
    request.release = xwdhost::releaseRows;
    request.getRow = xwdhost::getRow;
    const int32_t status = fltSave(&request);
    if (session.error) {
        std::rethrow_exception(session.error);
    }
    if (status < FLT_OK) {
        throw xwdhost::XwdError("saving failed: " + xwdhost::statusMessage(status), status);
    }
    if (session.rowsServed < session.bitmap.height) {
        throw xwdhost::XwdError("the filter wrote " + std::to_string(session.rowsServed) + " of " +
                                std::to_string(session.bitmap.height) + " rows");
    }
}

void encodeInto(uint32_t width, uint32_t height, int32_t bitsPerPixel, bool x10,
                WebResult* result) {
    if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) {
        webFail(result, FLT_ERR_ARGUMENT, "an image of %u x %u pixels cannot be saved", width,
                height);
        return;
    }
    if (memoryFileAddWritable(kOutputName) != 0) {
        webFailWithStatus(result, FLT_ERR_MEMORY, "");
        return;
    }
    try {
        RgbaRows source(width, height);
        save(source, bitsPerPixel, x10);
    } catch (const std::bad_alloc&) {
        webFailWithStatus(result, FLT_ERR_MEMORY, "");
    } catch (const xwdhost::XwdError& error) {
        webFail(result, error.status() < FLT_OK ? error.status() : FLT_ERR_FORMAT, "%s",
                error.what());
    } catch (const std::exception& error) {
        webFail(result, FLT_ERR_FORMAT, "%s", error.what());
    }
    if (result->status != FLT_OK) {
        memoryFileRemove(kOutputName);
        return;
    }
    size_t size = 0;
    if (memoryFileTake(kOutputName, &result->bytes, &size) != 0 || size > UINT32_MAX) {
        memoryFileRemove(kOutputName);
        webFail(result, FLT_ERR_WRITE, "the written file cannot be handed over");
        return;
    }
    result->size = static_cast<uint32_t>(size);
}

} // namespace

extern "C" {

// Writes `width` x `height` RGBA pixels (read a row at a time through
// Module.xwdEncodeRow) as an XWD file of `bitsPerPixel`
// (1, 4, 8, 16, 24 or 32; 0 picks the smallest that holds the image
// exactly), X10 when `x10` is 1. On success `result` holds the file's bytes.
// Returns the status also recorded in `result`.
EMSCRIPTEN_KEEPALIVE int32_t xwdWebEncode(uint32_t width, uint32_t height, int32_t bitsPerPixel,
                                          int32_t x10, WebResult* result) {
    encodeInto(width, height, bitsPerPixel, x10 != 0, result);
    return result->status;
}

} // extern "C"
