#include "formats/libpng_reader.h"

#include "image/pixels.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace xwdhost {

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
    png_init_io(png_, file_);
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

void LibpngReader::readWholeImage() {
    wholeImage_.assign(pngRowBytes_ * format_.height, 0);
    std::vector<png_bytep> rows(format_.height);
    for (uint32_t y = 0; y < format_.height; ++y) {
        rows[y] = wholeImage_.data() + pngRowBytes_ * y;
    }
    if (!guardedReadImage(png_, rows.data())) {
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
        std::memcpy(row, wholeImage_.data() + pngRowBytes_ * nextRow_, pngRowBytes_);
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
