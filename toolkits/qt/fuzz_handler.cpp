// libFuzzer target: the Qt handler's entries as QImageReader calls them,
// on any bytes in a QBuffer: the plug-in's capabilities, canRead, the size
// and format options, then read. What the options said before reading is
// what a successful read gives. The plug-in's source is built into this
// program; the filter is the plug-in beside it.
#include <QBuffer>
#include <QImage>
#include <QImageIOHandler>
#include <QImageIOPlugin>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

extern "C" QObject* qt_plugin_instance();

namespace {

void require(bool condition, const char* promise) {
    if (!condition) {
        std::fprintf(stderr, "broken promise: %s\n", promise);
        std::abort();
    }
}

QImageIOPlugin& plugin() {
    static QImageIOPlugin* instance = qobject_cast<QImageIOPlugin*>(qt_plugin_instance());
    require(instance != nullptr, "the plug-in is an image format plug-in");
    return *instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)); // NOLINT
    QBuffer buffer(&bytes);
    require(buffer.open(QIODevice::ReadOnly), "buffer opens");
    const bool claimed =
        plugin().capabilities(&buffer, QByteArray()).testFlag(QImageIOPlugin::CanRead);
    std::unique_ptr<QImageIOHandler> handler(plugin().create(&buffer, "xwd"));
    require(handler->canRead() == claimed, "canRead agrees with the capabilities");
    const QVariant shape = handler->option(QImageIOHandler::Size);
    const QVariant format = handler->option(QImageIOHandler::ImageFormat);
    require(buffer.pos() == 0, "the options leave the device where it was");
    QImage image;
    if (handler->read(&image)) {
        require(!image.isNull(), "a successful read gives an image");
        require(shape.toSize() == image.size(), "the size option is the image's size");
        require(format.value<QImage::Format>() == image.format(),
                "the format option is the image's");
    }
    return 0;
}
