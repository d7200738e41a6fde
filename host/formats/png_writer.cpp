#include "formats/png_writer.h"

#include "image/pixels.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace xwdhost {

PngWriter::PngWriter(std::string path) : path_(std::move(path)) {}

PngWriter::PngWriter(std::FILE* stream, std::string name) : path_(std::move(name)), file_(stream) {}

PngWriter::~PngWriter() {
    destroy();
}

void PngWriter::destroy() {
    if (png_ != nullptr) {
        png_destroy_write_struct(&png_, info_ != nullptr ? &info_ : nullptr);
    }
    png_ = nullptr;
    info_ = nullptr;
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

void PngWriter::begin(const ImageFormat& format) {
    format_ = format;
    if (file_ == nullptr) {
        file_ = std::fopen(path_.c_str(), "wb");
    }
    if (file_ == nullptr) {
        throw std::runtime_error("cannot create " + path_ + ": " + std::strerror(errno));
    }
    png_ =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors_, recordPngError, ignorePngWarning);
    info_ = png_ != nullptr ? png_create_info_struct(png_) : nullptr;
    if (info_ == nullptr) {
        throw std::bad_alloc();
    }
    png_init_io(png_, file_);
    writeHeader();
}

void PngWriter::writeHeader() {
    const int bits = format_.bitsPerPixel;
    int bitDepth = 8;
    int colourType = PNG_COLOR_TYPE_RGB;
    std::vector<png_color> palette;
    if (isIndexed(bits)) {
        const bool pngDepth = bits == 1 || bits == 2 || bits == 4 || bits == 8;
        kind_ = pngDepth ? RowKind::AsIs : RowKind::WidenedIndices;
        bitDepth = pngDepth ? bits : 8;
        colourType = PNG_COLOR_TYPE_PALETTE;
        // Every value the rows can hold gets an entry, so that no index
        // points past the palette.
        palette.resize(size_t{1} << bits, png_color{0, 0, 0});
        for (size_t i = 0; i < palette.size() && i < format_.palette.size(); ++i) {
            palette[i] = {format_.palette[i].red, format_.palette[i].green,
                          format_.palette[i].blue};
        }
        converted_.resize(kind_ == RowKind::WidenedIndices ? format_.width : 0);
    } else {
        kind_ = RowKind::Rgb;
        converted_.resize(static_cast<size_t>(format_.width) * 3);
        colours_.resize(format_.width);
    }
    if (!guardedWriteHeader(png_, info_, format_.width, format_.height, bitDepth, colourType,
                            palette.data(), static_cast<int>(palette.size()))) {
        throwPngError(errors_, "cannot write the PNG header");
    }
}

void PngWriter::writeRow(const uint8_t* row) {
    const uint8_t* out = row;
    if (kind_ == RowKind::WidenedIndices) {
        for (size_t x = 0; x < format_.width; ++x) {
            converted_[x] = packedValue(row, x, format_.bitsPerPixel);
        }
        out = converted_.data();
    } else if (kind_ == RowKind::Rgb) {
        decodeColours(row, format_, colours_.data());
        for (size_t x = 0; x < format_.width; ++x) {
            converted_[3 * x] = colours_[x].red;
            converted_[3 * x + 1] = colours_[x].green;
            converted_[3 * x + 2] = colours_[x].blue;
        }
        out = converted_.data();
    }
    if (!guardedWriteRow(png_, out)) {
        throwPngError(errors_, "cannot write a PNG row");
    }
}

void PngWriter::finish() {
    if (!guardedWriteEnd(png_, info_)) {
        throwPngError(errors_, "cannot finish the PNG file");
    }
    std::FILE* file = file_;
    file_ = nullptr;
    if (std::fclose(file) != 0) {
        throw std::runtime_error("cannot write " + path_ + ": " + std::strerror(errno));
    }
    destroy();
}

} // namespace xwdhost
