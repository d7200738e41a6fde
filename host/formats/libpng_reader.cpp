#include "formats/libpng_reader.h"

#include "image/pixels.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace xwdhost {

namespace {

// Deflate makes at most 1032 bytes of each byte it reads. An Adam7 pass
// fills an eighth of a row at the least, so the rows a pass reaches hold
// at most eight times the bytes inflated for them; the slack covers the
// first rows and libpng's read-ahead.
constexpr uint64_t kMostInflation = 1032;
constexpr uint64_t kPassSpread = 8;
constexpr uint64_t kAllocationSlack = uint64_t{1} << 20;
constexpr int kAdam7Passes = 7;

void readCounted(png_structp png, png_bytep target, png_size_t count) {
    // After the last pass libpng would read on to the stream's end and
    // the chunk's CRC: a bomb's gigabytes, or damage that cannot change a
    // pixel. The image is complete, so the reading stops here.
    if (png_get_current_pass_number(png) >= kAdam7Passes) {
        png_error(png, "the image is complete");
    }
    auto* source = static_cast<PngCountedFile*>(png_get_io_ptr(png));
    if (std::fread(target, 1, count, source->file) != count) {
        png_error(png, "the file ends early");
    }
    source->bytesRead += count;
}

// The first Adam7 pass that has pixels in row `y` (every pass starts in
// column 0 but passes 1, 3 and 5, which start later in rows that pass 0 or
// an earlier even pass already has).
int firstPassOfRow(uint32_t y) {
    if (y % 8 == 0) {
        return 0;
    }
    if (y % 8 == 4) {
        return 2;
    }
    return y % 4 == 2 ? 4 : 6;
}

} // namespace

LibpngReader::LibpngReader(std::string path) : path_(std::move(path)) {
    open();
}

LibpngReader::~LibpngReader() {
    close();
}

void LibpngReader::open() {
    file_ = std::fopen(path_.c_str(), "rb");
    if (file_ == nullptr) {
        throw std::runtime_error("the file cannot be opened: " + std::string(std::strerror(errno)));
    }
    png_ =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors_, recordPngError, ignorePngWarning);
    info_ = png_ != nullptr ? png_create_info_struct(png_) : nullptr;
    if (info_ == nullptr) {
        close();
        throw std::bad_alloc();
    }
    counted_ = PngCountedFile{file_, 0};
    png_set_read_fn(png_, &counted_, readCounted);
    // The Adler-32 follows the last pixel, so it is not judged (zlib would
    // check it while inflating the last row, before libpng hands it over).
#ifdef PNG_IGNORE_ADLER32
    png_set_option(png_, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    // Back-references may reach the 32 KiB that deflate allows even where
    // the zlib header declares a smaller window, as on the row-by-row path.
    png_set_option(png_, PNG_MAXIMUM_INFLATE_WINDOW, PNG_OPTION_ON);
    if (!guardedReadInfo(png_, info_)) {
        const PngErrors errors = errors_;
        close();
        throwPngError(errors, "not a readable PNG file");
    }
    try {
        chooseTransforms();
    } catch (...) {
        close();
        throw;
    }
    nextRow_ = 0;
}

void LibpngReader::close() {
    if (png_ != nullptr) {
        png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr);
    }
    png_ = nullptr;
    info_ = nullptr;
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    wholeImage_.clear();
    allocatedBytes_ = 0;
}

void LibpngReader::chooseTransforms() {
    const int colourType = png_get_color_type(png_, info_);
    const int bitDepth = png_get_bit_depth(png_, info_);
    format_ = ImageFormat{};
    format_.width = png_get_image_width(png_, info_);
    format_.height = png_get_image_height(png_, info_);
    png_set_strip_16(png_);
    png_set_strip_alpha(png_);
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp entries = nullptr;
        int count = 0;
        png_get_PLTE(png_, info_, &entries, &count);
        for (int i = 0; i < count; ++i) {
            format_.palette.push_back({entries[i].red, entries[i].green, entries[i].blue});
        }
        format_.bitsPerPixel = bitDepth == 1 || bitDepth == 4 ? bitDepth : 8;
        if (bitDepth == 2) {
            png_set_packing(png_);
        }
    } else if ((colourType & PNG_COLOR_MASK_COLOR) == 0) {
        format_.bitsPerPixel = bitDepth == 1 || bitDepth == 4 ? bitDepth : 8;
        if (bitDepth == 2) {
            png_set_expand_gray_1_2_4_to_8(png_);
        }
        format_.palette = greyRamp(format_.bitsPerPixel);
    } else {
        format_.bitsPerPixel = 24;
        png_set_bgr(png_);
    }
    interlaced_ = png_set_interlace_handling(png_) > 1;
    if (!guardedUpdateInfo(png_, info_)) {
        throwPngError(errors_, "the PNG header cannot be used");
    }
    pngRowBytes_ = png_get_rowbytes(png_, info_);
    if (pngRowBytes_ > paddedRowBytes(format_.width, format_.bitsPerPixel)) {
        throw std::runtime_error("the PNG rows are longer than its header says");
    }
}

void LibpngReader::allocateRow(uint32_t y) {
    allocatedBytes_ += pngRowBytes_;
    if (allocatedBytes_ > kMostInflation * kPassSpread * counted_.bytesRead + kAllocationSlack) {
        throw std::runtime_error("the PNG file is damaged: its image data is too short for its " +
                                 std::to_string(format_.width) + " x " +
                                 std::to_string(format_.height) + " pixels");
    }
    // The table grows with the rows reached, not with the header's height.
    if (wholeImage_.size() <= y) {
        wholeImage_.resize(size_t{y} + 1);
    }
    wholeImage_[y].assign(pngRowBytes_, 0);
}

// Every pass, every row, as libpng's interlace handling wants them; a row
// gets its buffer at its first pass, and before that libpng is given none.
// False when libpng failed before the last pass was done.
bool LibpngReader::readInterlacedPasses() {
    wholeImage_.clear();
    for (int pass = 0; pass < kAdam7Passes; ++pass) {
        for (uint32_t y = 0; y < format_.height; ++y) {
            const bool reached = pass >= firstPassOfRow(y);
            if (reached && (y >= wholeImage_.size() || wholeImage_[y].empty())) {
                allocateRow(y);
            }
            if (!guardedReadRow(png_, reached ? wholeImage_[y].data() : nullptr)) {
                // libpng counts the passes it has finished: all seven
                // means the failure came after the last pixel.
                return png_get_current_pass_number(png_) >= kAdam7Passes;
            }
        }
    }
    return true;
}

void LibpngReader::readWholeImage() {
    if (!readInterlacedPasses()) {
        throwPngError(errors_, "the PNG file is damaged");
    }
}

void LibpngReader::readRow(uint8_t* row) {
    if (nextRow_ >= format_.height) {
        throw std::logic_error("read past the last PNG row");
    }
    if (interlaced_) {
        if (wholeImage_.empty()) {
            readWholeImage();
        }
        std::memcpy(row, wholeImage_[nextRow_].data(), pngRowBytes_);
    } else if (!guardedReadRow(png_, row)) {
        throwPngError(errors_, "the PNG file is damaged at row " + std::to_string(nextRow_));
    }
    ++nextRow_;
}

void LibpngReader::restart() {
    if (nextRow_ == 0) {
        return;
    }
    close();
    open();
}

} // namespace xwdhost
