// source_rows.h: the colours of a source's rows, one row at a time, for the
// converters that work on colours rather than indices.
#ifndef XWD_HOST_SOURCE_ROWS_H
#define XWD_HOST_SOURCE_ROWS_H

#include "image/image.h"

#include <vector>

namespace xwdhost {

class SourceRows {
  public:
    explicit SourceRows(RowSource& source);
    // The colours of the next row; valid until the next call.
    const Colour* nextColours();
    // The next row as stored.
    const uint8_t* nextRow();
    void restart() { source_.restart(); }
    uint32_t width() const { return source_.format().width; }
    uint32_t height() const { return source_.format().height; }
    const ImageFormat& format() const { return source_.format(); }

  private:
    RowSource& source_;
    std::vector<uint8_t> row_;
    std::vector<Colour> colours_;
};

} // namespace xwdhost

#endif // XWD_HOST_SOURCE_ROWS_H
