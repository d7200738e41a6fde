/*
 * Encodes host rows as raw PNM data and streams them through C stdio. begin() sizes the row
 * buffers for the chosen kind, opens the path unless a stream was handed over, and writes the
 * header. Each writeRow() then fills out_ and writes it whole, so the size begin() gave out_ is
 * the stored row length. Colour kinds go straight to RGB bytes, while the other two pass through
 * colours_. finish() closes the file and reports errors.
 */
#include "formats/pnm_writer.h"

#include "image/pixels.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace xwdhost {

PnmWriter::PnmWriter(std::string path, PnmKind kind) : path_(std::move(path)), kind_(kind) {}

PnmWriter::PnmWriter(std::FILE* stream, std::string name, PnmKind kind)
    : path_(std::move(name)), kind_(kind), file_(stream) {}

// file_ is still set here only if finish() was not reached, for instance after an exception. The
// result of the close is dropped, since a destructor should not throw.
PnmWriter::~PnmWriter() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

std::string PnmWriter::header() const {
    const std::string size = std::to_string(format_.width) + " " + std::to_string(format_.height);
    switch (kind_) {
    case PnmKind::Bitmap:
        // P4 has no maxval field, unlike P5 and P6.
        return "P4\n" + size + "\n";
    case PnmKind::Greymap:
        return "P5\n" + size + "\n255\n";
    case PnmKind::Pixmap:
        return "P6\n" + size + "\n255\n";
    case PnmKind::ArbitraryMap:
        break;
    }
    return "P7\nWIDTH " + std::to_string(format_.width) + "\nHEIGHT " +
           std::to_string(format_.height) + "\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n";
}

void PnmWriter::begin(const ImageFormat& format) {
    format_ = format;
    colours_.resize(format.width);
    grey_.resize(format.width);
    whiteOrBlack_.resize(format.width);
    switch (kind_) {
    case PnmKind::Bitmap:
        // Eight pixels a byte, rounded up: a width of 10 gives 17 / 8 = 2 bytes.
        out_.resize((format.width + 7) / 8);
        diffusion_ = std::make_unique<BlackWhiteDiffusion>(format.width);
        break;
    case PnmKind::Greymap:
        out_.resize(format.width);
        break;
    default:
        out_.resize(static_cast<size_t>(format.width) * 3);
        break;
    }
    if (file_ == nullptr) {
        file_ = std::fopen(path_.c_str(), "wb");
    }
    if (file_ == nullptr) {
        throw std::runtime_error("cannot create " + path_ + ": " + std::strerror(errno));
    }
    // Few large writes rather than one a row: each costs a system call.
    buffer_.resize(size_t{256} * 1024);
    // setvbuf has to come before the first write to the stream, and the buffer must stay in place
    // until the close.
    std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
    const std::string text = header();
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) {
        throw std::runtime_error("cannot write " + path_ + ": " + std::strerror(errno));
    }
}

// PBM's 1 is black, the diffusion's 1 white.
void PnmWriter::encodeBitmapRow() {
    for (size_t x = 0; x < format_.width; ++x) {
        grey_[x] = luminance(colours_[x]);
    }
    diffusion_->diffuseRow(grey_.data(), whiteOrBlack_.data());
    for (size_t x = 0; x < format_.width; ++x) {
        whiteOrBlack_[x] = whiteOrBlack_[x] != 0 ? 0 : 1;
    }
    packValues(whiteOrBlack_.data(), format_.width, 1, out_.data());
}

void PnmWriter::writeRow(const uint8_t* row) {
    if (kind_ == PnmKind::Pixmap || kind_ == PnmKind::ArbitraryMap) {
        rowToRgb(row, format_, out_.data());
    } else {
        decodeColours(row, format_, colours_.data());
    }
    if (kind_ == PnmKind::Bitmap) {
        encodeBitmapRow();
    } else if (kind_ == PnmKind::Greymap) {
        for (size_t x = 0; x < format_.width; ++x) {
            out_[x] = luminance(colours_[x]);
        }
    }
    if (std::fwrite(out_.data(), 1, out_.size(), file_) != out_.size()) {
        throw std::runtime_error("cannot write " + path_ + ": " + std::strerror(errno));
    }
}

void PnmWriter::finish() {
    std::FILE* file = file_;
    // Cleared before the close, so that the destructor does not close the stream again if this
    // throws. fclose flushes the buffer, so a full disk may show up only here.
    file_ = nullptr;
    if (std::fclose(file) != 0) {
        throw std::runtime_error("cannot write " + path_ + ": " + std::strerror(errno));
    }
}

} // namespace xwdhost
