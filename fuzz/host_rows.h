// host_rows.h: a host reader's whole image as 8-bit red, green, blue, the
// form the reader targets compare with an independent decoder's.
#ifndef XWD_FUZZ_HOST_ROWS_H
#define XWD_FUZZ_HOST_ROWS_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace xwdhost {
class RowSource;
}

namespace xwdfuzz {

// A decoded image, or why it was refused.
struct RgbPicture {
    bool read = false;
    bool damagedAfterLastRow = false; // read, with damage after it tolerated
    std::string refusal;              // the message, when not read
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb; // three bytes a pixel, rows top first
};

// Opens the source with `open` and reads every row; a std::runtime_error
// from either is a refusal, which must come with a message. Inputs never
// hold more than `mostPixels` pixels' worth of rows; a reader that
// describes more and still delivers every row is a broken promise.
RgbPicture readHostPicture(const std::function<std::unique_ptr<xwdhost::RowSource>()>& open,
                           uint64_t mostPixels);

// Aborts with `what` and the first pixel that differs unless both are
// read and equal, or both refused.
void checkSamePicture(const RgbPicture& host, const RgbPicture& reference, const char* what);

} // namespace xwdfuzz

#endif // XWD_FUZZ_HOST_ROWS_H
