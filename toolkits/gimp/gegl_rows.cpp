/*
 * Moves picture rows between the host library and GEGL buffers through a strip of up to 64 rows.
 * On load, begin sizes and creates the picture, writeRow converts file rows into the strip and
 * passes full strips on, and finish checks the row count and reports a palette that must grow. On
 * save, the constructor picks depth and pixel format, and readRow refills the strip when the next
 * row lies outside it. Rows go strictly top to bottom, and neither class takes a reference on its
 * buffer, which must outlive it.
 */
#include "gegl_rows.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace xwdgimp {

using xwdhost::Colour;
using xwdhost::XwdError;

namespace {

// Nearest-neighbour sampling: the file position of picture position `at`
// when `fileSize` positions are kept as `pictureSize`.
uint32_t nearest(uint32_t at, uint32_t pictureSize, uint32_t fileSize) {
    // Multiplied in 64 bits because two 32-bit sizes can overflow. Rounding down keeps 3 of 10
    // positions as 0, 3 and 6; while the picture is no larger than the file, the results strictly
    // rise and stay below `fileSize`.
    return static_cast<uint32_t>(uint64_t{at} * fileSize / pictureSize);
}

const Babl* oneBytePaletteFormat(GeglBuffer* buffer) {
    const Babl* format = gegl_buffer_get_format(buffer);
    // The strips hold one byte per index, so a wider format would make GEGL run past them.
    if (babl_format_get_bytes_per_pixel(format) != 1) {
        throw std::logic_error("an indexed buffer without one byte a pixel");
    }
    return format;
}

// `colour` over `backdrop` by `alpha` (0..255), rounded.
uint8_t over(unsigned colour, unsigned alpha, unsigned backdrop) {
    // Adding 127 rounds to nearest: 201 at alpha 128 over 100 is 38428 / 255 = 150.7 and gives
    // 151. Alpha 0 gives exactly the backdrop, 255 exactly the colour.
    return static_cast<uint8_t>((colour * alpha + backdrop * (255u - alpha) + 127u) / 255u);
}

} // namespace

void startGeglBuffers() {
    // GEGL looks for operations in GEGL_PATH; an empty folder keeps them
    // out. A path someone set is theirs, and kept.
    g_setenv("GEGL_PATH", "/nonexistent", FALSE);
    gegl_init(nullptr, nullptr);
}

// ---- Loading ----

void GeglRowSink::begin(const xwdhost::ImageFormat& format) {
    // The row counters and maxIndex_ are not reset here, so one sink serves one picture.
    format_ = format;
    shape_.fileWidth = format.width;
    shape_.fileHeight = format.height;
    shape_.kind = xwdhost::isIndexed(format.bitsPerPixel) ? PictureKind::Indexed : PictureKind::Rgb;
    shape_.palette = format.palette;
    // convertRow steps through direct-colour rows four bytes a pixel. Refusing other depths here
    // comes before the target has created anything.
    if (shape_.kind == PictureKind::Rgb && format.bitsPerPixel != 32) {
        throw XwdError("rows of " + std::to_string(format.bitsPerPixel) + " bits per pixel");
    }
    target_.pictureSize(shape_, width_, height_);
    // A target may ask for zero or for more than the file has. Enlarging would need a file row
    // twice, which writeRow cannot give, so the size stays between 1 and the file's. The file
    // itself must be at least 1 by 1 for the bounds to be valid.
    width_ = std::clamp<uint32_t>(width_, 1, format.width);
    height_ = std::clamp<uint32_t>(height_, 1, format.height);
    buffer_ = target_.create(shape_, width_, height_);
    const bool indexed = shape_.kind == PictureKind::Indexed;
    babl_ = indexed ? oneBytePaletteFormat(buffer_) : babl_format("R'G'B' u8");
    channels_ = indexed ? 1 : 3;
    sampled_ = width_ != format.width || height_ != format.height;
    if (sampled_) {
        columns_.resize(width_);
        for (uint32_t x = 0; x < width_; ++x) {
            columns_[x] = nearest(x, width_, format.width);
        }
        converted_.resize(size_t{format.width} * channels_);
    }
    strip_.resize(size_t{kStripRows} * width_ * channels_);
}

void GeglRowSink::convertRow(const uint8_t* row, uint8_t* out) {
    const uint32_t width = format_.width;
    if (shape_.kind == PictureKind::Rgb) {
        xwdhost::swapRedAndBlue(row, 4, width, out); // blue, green, red, 0 to R'G'B'
        return;
    }
    const int bits = format_.bitsPerPixel;
    if (bits == 8) {
        std::memcpy(out, row, width);
    } else {
        for (uint32_t x = 0; x < width; ++x) {
            out[x] = xwdhost::packedValue(row, x, bits);
        }
    }
    // Only a palette shorter than the depth allows can be overrun: 16 colours at 4 bits need no
    // scan, 10 do. The whole file row is scanned, even columns that sampling then drops.
    if (shape_.palette.size() < (size_t{1} << bits)) {
        maxIndex_ = std::max<int>(maxIndex_, *std::max_element(out, out + width));
    }
}

void GeglRowSink::keepRow(const uint8_t* converted) {
    // Needs columns_, which begin fills only when sampling.
    uint8_t* target = strip_.data() + size_t{stripRows_} * width_ * channels_;
    for (uint32_t x = 0; x < width_; ++x) {
        std::memcpy(target + x * channels_, converted + size_t{columns_[x]} * channels_, channels_);
    }
}

void GeglRowSink::writeRow(const uint8_t* row) {
    if (fileRow_ >= format_.height) {
        throw std::logic_error("a row past the last one");
    }
    if (!sampled_) {
        convertRow(row, strip_.data() + size_t{stripRows_} * width_ * channels_);
        ++stripRows_;
        ++pictureRow_;
    } else if (pictureRow_ < height_ && nearest(pictureRow_, height_, format_.height) == fileRow_) {
        // Wanted file rows rise strictly, so looking at the next one is enough. Rows between them
        // are counted but never converted.
        convertRow(row, converted_.data());
        keepRow(converted_.data());
        ++stripRows_;
        ++pictureRow_;
    }
    // The second test sends the last, shorter strip: 100 rows go as 64 and 36. File rows after the
    // last sampled one find the strip empty, and flushStrip returns at once.
    if (stripRows_ == kStripRows || pictureRow_ == height_) {
        flushStrip();
    }
    ++fileRow_;
}

void GeglRowSink::flushStrip() {
    if (stripRows_ == 0) {
        return;
    }
    const GeglRectangle strip = {0, static_cast<gint>(stripTop_), static_cast<gint>(width_),
                                 static_cast<gint>(stripRows_)};
    gegl_buffer_set(buffer_, &strip, 0, babl_, strip_.data(),
                    static_cast<gint>(size_t{width_} * channels_));
    stripTop_ += stripRows_;
    stripRows_ = 0;
}

void GeglRowSink::finish() {
    flushStrip();
    if (pictureRow_ != height_) {
        throw std::logic_error("the picture was left short");
    }
    // The cast keeps the comparison signed: maxIndex_ is still -1 when nothing was scanned, as for
    // RGB. Index 12 with 10 colours grows the palette to 13.
    if (maxIndex_ >= static_cast<int>(shape_.palette.size())) {
        xwdhost::Palette grown = shape_.palette;
        grown.resize(static_cast<size_t>(maxIndex_) + 1, Colour{});
        target_.paletteGrown(grown);
    }
}

// ---- Saving ----

int indexBits(size_t paletteSize) {
    // Three colours already take 4 bits, as 2 is not offered. Sizes above 256 also return 8, so
    // callers must bound the size first, as GeglRowSource does.
    if (paletteSize <= 2) {
        return 1;
    }
    return paletteSize <= 16 ? 4 : 8;
}

GeglRowSource::GeglRowSource(const DrawableRows& drawable) : drawable_(drawable) {
    const GeglRectangle* extent = gegl_buffer_get_extent(drawable.buffer);
    format_.width = static_cast<uint32_t>(extent->width);
    format_.height = static_cast<uint32_t>(extent->height);
    // Indexed with alpha falls through to the last branch, since a colour blended with the
    // background need not be in the palette.
    if (drawable.kind == DrawableKind::Indexed && !drawable.alpha) {
        if (drawable.palette.empty() || drawable.palette.size() > 256) {
            throw XwdError("an indexed image of " + std::to_string(drawable.palette.size()) +
                           " colours");
        }
        format_.bitsPerPixel = indexBits(drawable.palette.size());
        format_.palette = drawable.palette;
        babl_ = oneBytePaletteFormat(drawable.buffer);
        channels_ = 1;
    } else if (drawable.kind == DrawableKind::Grey) {
        format_.bitsPerPixel = 8;
        format_.palette = xwdhost::greyRamp(8);
        babl_ = babl_format(drawable.alpha ? "Y'A u8" : "Y' u8");
        channels_ = drawable.alpha ? 2 : 1;
    } else {
        format_.bitsPerPixel = 24;
        babl_ = babl_format(drawable.alpha ? "R'G'B'A u8" : "R'G'B' u8");
        channels_ = drawable.alpha ? 4 : 3;
    }
    strip_.resize(size_t{kStripRows} * format_.width * channels_);
}

void GeglRowSource::restart() {
    nextRow_ = 0;
    // An empty strip makes the next readRow fetch afresh, even if row 0 is still held.
    stripRows_ = 0;
}

void GeglRowSource::fetchStrip() {
    stripTop_ = nextRow_;
    stripRows_ = std::min(kStripRows, format_.height - nextRow_);
    const GeglRectangle* extent = gegl_buffer_get_extent(drawable_.buffer);
    // The extent need not start at 0, 0, so rows are counted from its own top. readRow has checked
    // that at least one row is left.
    const GeglRectangle strip = {extent->x, extent->y + static_cast<gint>(stripTop_), extent->width,
                                 static_cast<gint>(stripRows_)};
    gegl_buffer_get(drawable_.buffer, &strip, 1.0, babl_, strip_.data(),
                    static_cast<gint>(size_t{format_.width} * channels_), GEGL_ABYSS_NONE);
}

void GeglRowSource::compositeRow(const uint8_t* in, uint8_t* out) const {
    const Colour& back = drawable_.background;
    // Called only for drawables with alpha, so the channels are 2 or 4.
    if (channels_ == 2) { // Y'A to grey indices
        const uint8_t grey = xwdhost::luminance(back);
        for (size_t x = 0; x < format_.width; ++x) {
            out[x] = over(in[2 * x], in[2 * x + 1], grey);
        }
        return;
    }
    for (size_t x = 0; x < format_.width; ++x) { // R'G'B'A to blue, green, red
        const uint8_t* pixel = in + 4 * x;
        out[3 * x] = over(pixel[2], pixel[3], back.blue);
        out[3 * x + 1] = over(pixel[1], pixel[3], back.green);
        out[3 * x + 2] = over(pixel[0], pixel[3], back.red);
    }
}

void GeglRowSource::readRow(uint8_t* row) {
    if (nextRow_ >= format_.height) {
        throw std::logic_error("a row past the last one");
    }
    if (stripRows_ == 0 || nextRow_ < stripTop_ || nextRow_ >= stripTop_ + stripRows_) {
        fetchStrip();
    }
    const uint8_t* in = strip_.data() + size_t{nextRow_ - stripTop_} * format_.width * channels_;
    const size_t padded = xwdhost::paddedRowBytes(format_.width, format_.bitsPerPixel);
    // `row` must have room for the padded size, not just for the pixels.
    std::memset(row, 0, padded); // the padding too: saved files are the same every time
    if (drawable_.alpha) {
        compositeRow(in, row);
    } else if (channels_ == 3) {
        xwdhost::swapRedAndBlue(in, 3, format_.width, row);
    } else {
        // One channel means palette indices or grey values, packed to the file's depth: eight
        // 1-bit indices share a byte.
        xwdhost::packValues(in, format_.width, format_.bitsPerPixel, row);
    }
    ++nextRow_;
}

} // namespace xwdgimp
