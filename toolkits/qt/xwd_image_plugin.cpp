// The XWD image format of Qt 6: QImage, QImageReader and QImageWriter (and
// so every Qt program) read and write X Window Dumps through the XWD filter.
//
// Palette images become indexed QImages with the file's colour table,
// deeper ones 32-bit RGB. Size and pixel format come from the header alone.
#include "xwd_image_plugin.h"

#include "xwdhost.h"

#include <QIODevice>
#include <QImage>
#include <QImageIOHandler>
#include <QVariant>

#include <array>
#include <vector>

namespace {

using xwdhost::FilterLibrary;

// The build says where the filter lies from this module (XWD_FILTER_FROM_MODULE).
const FilterLibrary& theFilter() {
    return xwdhost::installedFilter(XWD_FILTER_FROM_MODULE);
}

// The longest fixed header, enough for the size and the depth of either
// generation.
constexpr qint64 kHeaderBytes = xwdlayout::kLongestFixedHeader;

// A QImage filled row by row.
class QImageSink : public xwdhost::RowSink {
  public:
    void begin(const xwdhost::ImageFormat& format) override {
        format_ = format;
        const int width = static_cast<int>(format.width);
        const int height = static_cast<int>(format.height);
        if (xwdhost::isIndexed(format.bitsPerPixel)) {
            image_ = QImage(width, height, QImage::Format_Indexed8);
            // every value of the depth gets a colour; one past the file's
            // palette shows black
            QList<QRgb> table(1 << format.bitsPerPixel, qRgb(0, 0, 0));
            for (size_t i = 0; i < format.palette.size() && i < size_t(table.size()); ++i) {
                const xwdhost::Colour& colour = format.palette[i];
                table[static_cast<int>(i)] = qRgb(colour.red, colour.green, colour.blue);
            }
            image_.setColorTable(table);
        } else {
            image_ = QImage(width, height, QImage::Format_RGB32);
            colours_.resize(format.width);
        }
        if (image_.isNull()) {
            throw xwdhost::XwdError(xwdhost::FailureKind::Memory,
                                    "not enough memory for the image");
        }
    }

    void writeRow(const uint8_t* row) override {
        if (y_ >= image_.height()) {
            throw std::logic_error("a row past the last one");
        }
        uchar* line = image_.scanLine(y_++);
        if (image_.format() == QImage::Format_Indexed8) {
            for (uint32_t x = 0; x < format_.width; ++x) {
                line[x] = xwdhost::packedValue(row, x, format_.bitsPerPixel);
            }
            return;
        }
        xwdhost::decodeColours(row, format_, colours_.data());
        auto* pixels =
            reinterpret_cast<QRgb*>(line); // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
        for (uint32_t x = 0; x < format_.width; ++x) {
            pixels[x] = qRgb(colours_[x].red, colours_[x].green, colours_[x].blue);
        }
    }

    void finish() override {}
    QImage take() { return std::move(image_); }

  private:
    xwdhost::ImageFormat format_;
    QImage image_;
    std::vector<xwdhost::Colour> colours_;
    int y_ = 0;
};

// A QImage as a host image to save: indexed ones keep their indices and
// colour table, the rest become 24-bit (XWD has no alpha).
xwdhost::MemoryImage hostImageOf(const QImage& image) {
    if (image.format() == QImage::Format_Indexed8 && image.colorCount() <= 256) {
        xwdhost::ImageFormat format;
        format.width = static_cast<uint32_t>(image.width());
        format.height = static_cast<uint32_t>(image.height());
        format.bitsPerPixel = 8;
        for (const QRgb colour : image.colorTable()) {
            format.palette.push_back({static_cast<uint8_t>(qRed(colour)),
                                      static_cast<uint8_t>(qGreen(colour)),
                                      static_cast<uint8_t>(qBlue(colour))});
        }
        const size_t rowBytes = xwdhost::paddedRowBytes(format.width, 8);
        std::vector<uint8_t> rows(rowBytes * format.height, 0);
        for (uint32_t y = 0; y < format.height; ++y) {
            std::copy_n(image.constScanLine(static_cast<int>(y)), format.width,
                        rows.begin() + static_cast<std::ptrdiff_t>(rowBytes * y));
        }
        return xwdhost::MemoryImage(std::move(format), std::move(rows));
    }
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    return xwdhost::imageFromRgb(rgb.constBits(), static_cast<uint32_t>(rgb.width()),
                                 static_cast<uint32_t>(rgb.height()),
                                 static_cast<size_t>(rgb.bytesPerLine()), 3);
}

class XwdHandler : public QImageIOHandler {
  public:
    static bool canRead(QIODevice* device) {
        if (device == nullptr) {
            return false;
        }
        const QByteArray head = device->peek(kHeaderBytes);
        try {
            return xwdhost::passesXwdProbe(
                theFilter(),
                reinterpret_cast<const uint8_t*>(head.constData()), // NOLINT
                static_cast<size_t>(head.size()));
        } catch (const std::exception&) {
            return false;
        }
    }

    bool canRead() const override {
        if (!canRead(device())) {
            return false;
        }
        setFormat("xwd");
        return true;
    }

    bool read(QImage* image) override {
        try {
            // The device's bytes go to a memory file a slice at a time: no
            // second copy of a big file in memory.
            xwdhost::MemoryFile file;
            constexpr qint64 kSlice = 1 << 16;
            std::vector<char> slice(kSlice);
            qint64 moved = 0;
            while ((moved = device()->read(slice.data(), kSlice)) > 0) {
                file.append(reinterpret_cast<const uint8_t*>(slice.data()), // NOLINT
                            static_cast<size_t>(moved));
            }
            if (moved < 0) {
                return false;
            }
            QImageSink sink;
            xwdhost::loadXwd(theFilter(), file.name(), sink);
            *image = sink.take();
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

    bool write(const QImage& image) override {
        try {
            xwdhost::MemoryImage source = hostImageOf(image);
            xwdhost::CensusCache census;
            const std::vector<uint8_t> bytes =
                xwdhost::saveXwdToBytes(theFilter(), source, census, xwdhost::SaveOptions{});
            const auto size = static_cast<qint64>(bytes.size());
            return device()->write(reinterpret_cast<const char*>(bytes.data()), size) == // NOLINT
                   size;
        } catch (const std::exception&) {
            return false;
        }
    }

    bool supportsOption(ImageOption option) const override {
        return option == Size || option == ImageFormat;
    }

    // Answered from the header alone; the pixels are not decoded.
    QVariant option(ImageOption option) const override {
        if (!supportsOption(option) || device() == nullptr) {
            return {};
        }
        const QByteArray head = device()->peek(kHeaderBytes);
        try {
            const xwdhost::XwdInfo info = xwdhost::xwdInfoOfBytes(
                theFilter(), reinterpret_cast<const uint8_t*>(head.constData()), // NOLINT
                static_cast<size_t>(head.size()));
            if (option == Size) {
                return QSize(info.width, info.height);
            }
            return xwdhost::isIndexed(info.bitsPerPixel) ? QImage::Format_Indexed8
                                                         : QImage::Format_RGB32;
        } catch (const std::exception&) {
            return {};
        }
    }
};

} // namespace

QImageIOPlugin::Capabilities XwdImagePlugin::capabilities(QIODevice* device,
                                                          const QByteArray& format) const {
    if (format == "xwd") {
        return CanRead | CanWrite;
    }
    if (!format.isEmpty() || device == nullptr || !device->isOpen()) {
        return {};
    }
    Capabilities capabilities;
    if (device->isReadable() && XwdHandler::canRead(device)) {
        capabilities |= CanRead;
    }
    if (device->isWritable()) {
        capabilities |= CanWrite;
    }
    return capabilities;
}

QImageIOHandler* XwdImagePlugin::create(QIODevice* device, const QByteArray& format) const {
    (void)format; // "xwd", or empty when Qt found the plug-in by the probe
    auto* handler = new XwdHandler;
    handler->setDevice(device);
    handler->setFormat("xwd");
    return handler;
}
