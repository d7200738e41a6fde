#include "xwd_picture.h"

#include <algorithm>
#include <exception>
#include <new>

namespace xwdgimp {

void loadPicture(const xwdhost::FilterLibrary& filter, const std::string& path,
                 PictureTarget& target) {
    GeglRowSink sink(target);
    xwdhost::loadXwd(filter, path, sink);
}

std::string windowNameOf(const std::string& path) {
    try {
        const xwdhost::XwdHeader header = xwdhost::readXwdHeader(path);
        return header.generation == xwdhost::XwdGeneration::X11 ? header.windowName : "";
    } catch (const std::exception&) {
        return ""; // a name that cannot be read is no reason to refuse the pixels
    }
}

std::string windowComment(const std::string& path) {
    const std::string name = windowNameOf(path);
    if (name.empty()) {
        return "";
    }
    // GLib returns a newly allocated string with the invalid bytes replaced, so the text is copied
    // out before g_free.
    gchar* valid = g_utf8_make_valid(name.c_str(), static_cast<gssize>(name.size()));
    std::string comment(valid);
    g_free(valid);
    return comment;
}

void keptSize(const PictureShape& shape, uint32_t previewLongest, uint32_t& width,
              uint32_t& height) {
    if (previewLongest == 0) {
        width = shape.fileWidth;
        height = shape.fileHeight;
    } else {
        previewSize(shape.fileWidth, shape.fileHeight, previewLongest, width, height);
    }
}

std::string paletteBytes(const xwdhost::Palette& palette) {
    std::string bytes;
    bytes.reserve(palette.size() * 3);
    for (const xwdhost::Colour& colour : palette) {
        bytes += {static_cast<char>(colour.red), static_cast<char>(colour.green),
                  static_cast<char>(colour.blue)};
    }
    return bytes;
}

void previewSize(uint32_t width, uint32_t height, uint32_t longest, uint32_t& previewWidth,
                 uint32_t& previewHeight) {
    longest = std::max<uint32_t>(longest, 1);
    if (width <= longest && height <= longest) {
        previewWidth = width;
        previewHeight = height;
        return;
    }
    const uint32_t longer = std::max(width, height);
    // The product is taken in 64 bits because two 32-bit sizes can overflow. Division rounds down:
    // 3000 x 2000 within 256 gives 256 x 170, while 10000 x 1 would give a height of 0, which the
    // max lifts to 1.
    previewWidth = std::max<uint32_t>(1, static_cast<uint32_t>(uint64_t{width} * longest / longer));
    previewHeight =
        std::max<uint32_t>(1, static_cast<uint32_t>(uint64_t{height} * longest / longer));
}

void saveDrawable(const xwdhost::FilterLibrary& filter, const DrawableRows& drawable,
                  const std::string& path, const SaveChoice& choice) {
    if (!isSaveDepth(choice.depth)) {
        throw xwdhost::XwdError("no XWD depth " + std::to_string(choice.depth) +
                                " (there are 1, 4, 8, 16, 24 and 32)");
    }
    GeglRowSource source(drawable);
    xwdhost::SaveOptions options;
    options.generation = choice.x10 ? xwdhost::XwdGeneration::X10 : xwdhost::XwdGeneration::X11;
    options.bitsPerPixel = choice.depth;
    const bool keepsIndices = drawable.kind == DrawableKind::Indexed && !drawable.alpha;
    if (choice.depth == 0 && keepsIndices) {
        options.bitsPerPixel = source.format().bitsPerPixel;
    }
    xwdhost::CensusCache census;
    xwdhost::saveXwd(filter, source, census, path, options);
}

bool attempt(const std::function<void()>& work, std::string& message) {
    try {
        work();
        // bad_alloc derives from std::exception, so it must be caught first or its own wording
        // would not be reached.
        return true;
    } catch (const std::bad_alloc&) {
        message = "not enough memory for the image";
    } catch (const std::exception& failure) {
        message = failure.what();
    }
    return false;
}

} // namespace xwdgimp
