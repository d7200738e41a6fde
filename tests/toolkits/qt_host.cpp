// qt_host: a Qt program's use of XWD files, through Qt alone (the test
// points QT_PLUGIN_PATH at the installed plug-in folder).
//
//   qt_host load IN.xwd OUT.ppm         QImageReader::read, prints the format
//   qt_host size IN.xwd                 QImageReader size and format, no pixels
//   qt_host save IN.ppm OUT.xwd KIND REF.ppm
//                                       QImage::save(path, "XWD") of the picture
//                                       as KIND (rgb32, argb32 or indexed8),
//                                       and what was saved as REF.ppm
//   qt_host survive FILE...             reads each; fails only on a crash
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <cstdio>
#include <cstring>

namespace {

bool writePpm(const QImage& image, const char* path) {
    QFile out(QString::fromLocal8Bit(path));
    if (!out.open(QIODevice::WriteOnly)) {
        return false;
    }
    out.write(QByteArray("P6\n") + QByteArray::number(image.width()) + " " +
              QByteArray::number(image.height()) + "\n255\n");
    QByteArray row;
    for (int y = 0; y < image.height(); ++y) {
        row.clear();
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            row.append(char(qRed(pixel))).append(char(qGreen(pixel))).append(char(qBlue(pixel)));
        }
        out.write(row);
    }
    return out.flush();
}

const char* formatName(QImage::Format format) {
    switch (format) {
    case QImage::Format_Indexed8:
        return "indexed8";
    case QImage::Format_RGB32:
        return "rgb32";
    default:
        return "other";
    }
}

int load(const char* in, const char* out) {
    QImageReader reader(QString::fromLocal8Bit(in));
    const QByteArray format = reader.format(); // the plug-in that claims the file
    const QImage image = reader.read();
    if (image.isNull()) {
        std::fprintf(stderr, "%s: %s\n", in, qPrintable(reader.errorString()));
        return 1;
    }
    std::printf("%s %s %d\n", format.constData(), formatName(image.format()), image.colorCount());
    return writePpm(image, out) ? 0 : 1;
}

int size(const char* in) {
    QImageReader reader(QString::fromLocal8Bit(in));
    if (!reader.canRead()) {
        std::fprintf(stderr, "%s: not readable\n", in);
        return 1;
    }
    const QSize shape = reader.size();
    std::printf("%s %d %d %s\n", reader.format().constData(), shape.width(), shape.height(),
                formatName(reader.imageFormat()));
    return 0;
}

int save(const char* in, const char* out, const char* kind, const char* reference) {
    QImage image(QString::fromLocal8Bit(in));
    if (image.isNull()) {
        std::fprintf(stderr, "%s: not readable\n", in);
        return 1;
    }
    if (std::strcmp(kind, "argb32") == 0) {
        image = image.convertToFormat(QImage::Format_ARGB32);
    } else if (std::strcmp(kind, "indexed8") == 0) {
        image = image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    } else {
        image = image.convertToFormat(QImage::Format_RGB32);
    }
    if (!image.save(QString::fromLocal8Bit(out), "XWD")) {
        std::fprintf(stderr, "%s: not saved\n", out);
        return 1;
    }
    return writePpm(image, reference) ? 0 : 1;
}

int survive(int count, char** paths) {
    for (int i = 0; i < count; ++i) {
        QImageReader reader(QString::fromLocal8Bit(paths[i]), "xwd");
        (void)reader.size();
        (void)reader.read();
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "load") == 0) {
        return load(argv[2], argv[3]);
    }
    if (argc == 3 && std::strcmp(argv[1], "size") == 0) {
        return size(argv[2]);
    }
    if (argc == 6 && std::strcmp(argv[1], "save") == 0) {
        return save(argv[2], argv[3], argv[4], argv[5]);
    }
    if (argc >= 3 && std::strcmp(argv[1], "survive") == 0) {
        return survive(argc - 2, argv + 2);
    }
    std::fprintf(stderr, "usage: see the top of qt_host.cpp\n");
    return 2;
}
