// gegl_rows.h: the host library's rows into GEGL buffers and back, a strip
// of rows at a time, so that a picture is never held twice: the buffer
// (GIMP's drawable) is the only whole copy.
#ifndef XWD_GIMP_GEGL_ROWS_H
#define XWD_GIMP_GEGL_ROWS_H

#include "xwdhost.h"

#include <gegl.h>

#include <cstdint>
#include <vector>

namespace xwdgimp {

// Starts GEGL for buffers alone, as the plug-in needs it: without its
// operation modules, whose loading would be most of the time of a load.
void startGeglBuffers();

// Rows handed to GEGL at once: GIMP's tiles are 64 rows high.
constexpr uint32_t kStripRows = 64;

// What the picture made from a file is: palette indices (one byte a pixel
// in the buffer's own palette format) or R'G'B' u8.
enum class PictureKind : uint8_t { Indexed, Rgb };

struct PictureShape {
    uint32_t fileWidth = 0;
    uint32_t fileHeight = 0;
    PictureKind kind = PictureKind::Rgb;
    xwdhost::Palette palette; // the file's colours (indexed pictures)
};

// Where a decoded picture goes: a GIMP image, or a plain buffer in a test.
class PictureTarget {
  public:
    virtual ~PictureTarget() = default;
    // The size the picture is kept at: the file's, or smaller for a preview.
    virtual void pictureSize(const PictureShape& shape, uint32_t& width, uint32_t& height) {
        width = shape.fileWidth;
        height = shape.fileHeight;
    }
    // Makes the picture (with `shape.palette` when indexed) and returns the
    // buffer its rows go to, which the target keeps.
    virtual GeglBuffer* create(const PictureShape& shape, uint32_t width, uint32_t height) = 0;
    // The rows use indices past the file's palette: it has grown to
    // `palette` (black at the end), as the host shows such indices.
    virtual void paletteGrown(const xwdhost::Palette& palette) = 0;
};

// A sink for the host library's load that writes its rows into the buffer
// of a PictureTarget, a strip at a time, sampling the nearest pixels when
// the target keeps the picture smaller than the file.
class GeglRowSink : public xwdhost::RowSink {
  public:
    explicit GeglRowSink(PictureTarget& target) : target_(target) {}

    void begin(const xwdhost::ImageFormat& format) override;
    void writeRow(const uint8_t* row) override;
    void finish() override;

  private:
    void convertRow(const uint8_t* row, uint8_t* out);
    void keepRow(const uint8_t* converted);
    void flushStrip();

    PictureTarget& target_;
    xwdhost::ImageFormat format_;
    PictureShape shape_;
    GeglBuffer* buffer_ = nullptr;
    const Babl* babl_ = nullptr;
    size_t channels_ = 0;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    bool sampled_ = false;
    std::vector<uint32_t> columns_;  // file column of each picture column, when sampled
    std::vector<uint8_t> converted_; // a whole file row, when sampled
    std::vector<uint8_t> strip_;
    uint32_t stripTop_ = 0;  // picture row of the strip's first row
    uint32_t stripRows_ = 0; // rows in the strip so far
    uint32_t fileRow_ = 0;   // the next row the filter hands over
    uint32_t pictureRow_ = 0;
    int maxIndex_ = -1;
};

// What a drawable to be saved holds.
enum class DrawableKind : uint8_t { Rgb, Grey, Indexed };

struct DrawableRows {
    GeglBuffer* buffer = nullptr;
    DrawableKind kind = DrawableKind::Rgb;
    bool alpha = false;
    xwdhost::Palette palette;   // the image's colour map (indexed)
    xwdhost::Colour background; // what alpha is flattened against
};

// The smallest of 1, 4 and 8 bits that indexes every colour of `palette`.
int indexBits(size_t paletteSize);

// A drawable's buffer as a host image to save: indexed drawables keep
// their indices and palette (1, 4 or 8 bits), grey ones become 8-bit
// indices into a grey ramp, RGB ones 24 bits; alpha is flattened against
// the background colour, as GIMP's flattening does (indexed drawables with
// alpha become RGB).
class GeglRowSource : public xwdhost::RowSource {
  public:
    explicit GeglRowSource(const DrawableRows& drawable);

    const xwdhost::ImageFormat& format() const override { return format_; }
    void readRow(uint8_t* row) override;
    void restart() override;

  private:
    void fetchStrip();
    void compositeRow(const uint8_t* in, uint8_t* out) const;

    DrawableRows drawable_;
    xwdhost::ImageFormat format_;
    const Babl* babl_ = nullptr;
    size_t channels_ = 0;
    std::vector<uint8_t> strip_;
    uint32_t stripTop_ = 0;
    uint32_t stripRows_ = 0;
    uint32_t nextRow_ = 0;
};

} // namespace xwdgimp

#endif // XWD_GIMP_GEGL_ROWS_H
