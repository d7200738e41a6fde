/*
 * Turns a reader's rows into one RGB picture and compares it with a reference decoder's. Rows pass
 * one at a time through a reused buffer, are converted and then appended. A std::runtime_error
 * becomes a refusal, while broken promises abort through fuzzFail. Other exceptions, such as
 * std::bad_alloc, leave readHostPicture uncaught.
 */
#include "host_rows.h"

#include "fuzz_check.h"

#include "image/image.h"
#include "image/pixels.h"

#include <cstdio>
#include <stdexcept>

namespace xwdfuzz {

RgbPicture readHostPicture(const std::function<std::unique_ptr<xwdhost::RowSource>()>& open,
                           uint64_t mostPixels) {
    RgbPicture picture;
    try {
        const std::unique_ptr<xwdhost::RowSource> source = open();
        const xwdhost::ImageFormat& format = source->format();
        fuzzCheck(format.width > 0 && format.height > 0, "a reader describes a non-empty image");
        std::vector<uint8_t> row(xwdhost::paddedRowBytes(format.width, format.bitsPerPixel));
        std::vector<uint8_t> rgb(size_t{format.width} * 3);
        for (uint32_t y = 0; y < format.height; ++y) {
            source->readRow(row.data());
            // Checked after readRow, so a reader that throws on short input counts as refusing.
            // With mostPixels 16 and width 10, row 0 passes (10) and a delivered row 1 fails (20).
            fuzzCheck(uint64_t{y + 1} * format.width <= mostPixels,
                      "rows delivered beyond what the input can hold");
            xwdhost::rowToRgb(row.data(), format, rgb.data());
            picture.rgb.insert(picture.rgb.end(), rgb.begin(), rgb.end());
        }
        picture.width = format.width;
        picture.height = format.height;
        picture.read = true;
    } catch (const std::runtime_error& error) {
        fuzzCheck(error.what()[0] != '\0', "a refusal says why");
        // Drops rows appended before the throw, so a refusal never carries a partial image.
        picture = RgbPicture{};
        picture.refusal = error.what();
    }
    return picture;
}

void checkSamePicture(const RgbPicture& host, const RgbPicture& reference, const char* what) {
    if (host.read != reference.read) {
        std::fprintf(stderr, "host %s (%s), reference %s (%s)\n", host.read ? "reads" : "refuses",
                     host.refusal.c_str(), reference.read ? "reads" : "refuses",
                     reference.refusal.c_str());
        fuzzFail(what);
    }
    // Both refused: that is agreement, even if their messages differ.
    if (!host.read) {
        return;
    }
    if (host.width != reference.width || host.height != reference.height) {
        std::fprintf(stderr, "host %u x %u, reference %u x %u\n", host.width, host.height,
                     reference.width, reference.height);
        fuzzFail(what);
    }
    // Relies on both pictures holding width * height * 3 bytes, since only host.rgb bounds the
    // index. At width 2, i = 7 is pixel 2, reported as (0, 1) channel 1.
    for (size_t i = 0; i < host.rgb.size(); ++i) {
        if (host.rgb[i] != reference.rgb[i]) {
            const size_t pixel = i / 3;
            std::fprintf(stderr, "pixel (%zu, %zu) channel %zu: host %u, reference %u\n",
                         pixel % host.width, pixel / host.width, i % 3, host.rgb[i],
                         reference.rgb[i]);
            fuzzFail(what);
        }
    }
}

} // namespace xwdfuzz
