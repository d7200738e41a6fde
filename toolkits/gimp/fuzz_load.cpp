// libFuzzer target: the GIMP plug-in's load path without GIMP, on any
// bytes: the whole picture, then a 16-pixel preview, each into a GEGL
// buffer of the kind the plug-in makes (palette indices or R'G'B' u8).
// Each must end in a picture of the size asked for, with a palette of at
// most 256 colours that covers every index, or in an error. The plug-in's
// row code is built into this program; the filter is the plug-in beside it.
#include "xwd_picture.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void require(bool condition, const char* promise) {
    if (!condition) {
        std::fprintf(stderr, "broken promise: %s\n", promise);
        std::abort();
    }
}

const xwdhost::FilterLibrary& theFilter() {
    return xwdhost::installedFilter(XWD_FILTER_FROM_MODULE);
}

// GEGL set up once, as the plug-in sets it up, and shut down before the
// leak check at exit.
void startGegl() {
    static const bool started = [] {
        xwdgimp::startGeglBuffers();
        std::atexit(gegl_exit);
        return true;
    }();
    (void)started;
}

// Indices one byte a pixel, as in GIMP's palette formats (babl keeps those
// past its exit, which the leak check would count).
const Babl* indexFormat() {
    return babl_format("Y' u8");
}

// A plain GEGL buffer in place of a GIMP image.
class BufferTarget : public xwdgimp::PictureTarget {
  public:
    explicit BufferTarget(uint32_t previewLongest) : previewLongest_(previewLongest) {}
    ~BufferTarget() override { g_clear_object(&buffer_); }
    BufferTarget(const BufferTarget&) = delete;
    BufferTarget& operator=(const BufferTarget&) = delete;

    void pictureSize(const xwdgimp::PictureShape& shape, uint32_t& width,
                     uint32_t& height) override {
        xwdgimp::keptSize(shape, previewLongest_, width, height);
    }
    GeglBuffer* create(const xwdgimp::PictureShape& shape, uint32_t width,
                       uint32_t height) override {
        require(buffer_ == nullptr, "one picture a load");
        require(width <= shape.fileWidth && height <= shape.fileHeight,
                "never larger than the file");
        indexed_ = shape.kind == xwdgimp::PictureKind::Indexed;
        palette_ = shape.palette;
        require(!indexed_ || (!palette_.empty() && palette_.size() <= 256),
                "an indexed picture has 1 to 256 colours");
        const GeglRectangle extent = {0, 0, static_cast<gint>(width), static_cast<gint>(height)};
        buffer_ = gegl_buffer_new(&extent, indexed_ ? indexFormat() : babl_format("R'G'B' u8"));
        width_ = width;
        height_ = height;
        return buffer_;
    }
    void paletteGrown(const xwdhost::Palette& palette) override {
        require(palette.size() > palette_.size() && palette.size() <= 256,
                "the palette grows, to 256 colours at most");
        palette_ = palette;
    }

    // Every index has a colour, and the buffer is the size it was made.
    void check() const {
        require(buffer_ != nullptr, "a successful load makes a picture");
        const GeglRectangle* extent = gegl_buffer_get_extent(buffer_);
        require(extent->width == static_cast<gint>(width_) &&
                    extent->height == static_cast<gint>(height_),
                "the buffer keeps its size");
        if (!indexed_) {
            return;
        }
        std::string indices(size_t{width_} * height_, '\0');
        gegl_buffer_get(buffer_, extent, 1.0, indexFormat(), indices.data(), GEGL_AUTO_ROWSTRIDE,
                        GEGL_ABYSS_NONE);
        for (const char index : indices) {
            require(static_cast<uint8_t>(index) < palette_.size(), "every index has a colour");
        }
    }

  private:
    uint32_t previewLongest_;
    GeglBuffer* buffer_ = nullptr;
    bool indexed_ = false;
    xwdhost::Palette palette_;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
};

void loadInto(const std::string& path, uint32_t previewLongest) {
    BufferTarget target(previewLongest);
    std::string message;
    if (xwdgimp::attempt([&] { xwdgimp::loadPicture(theFilter(), path, target); }, message)) {
        target.check();
    } else {
        require(!message.empty(), "a failure says why");
    }
}

} // namespace

// babl keeps a few conversion records past its exit (once, not per input).
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libbabl-0.1.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    startGegl();
    xwdhost::MemoryFile file;
    file.append(data, size);
    loadInto(file.name(), 0);
    loadInto(file.name(), 16);
    xwdgimp::windowNameOf(file.name());
    return 0;
}
