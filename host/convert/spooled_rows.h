// spooled_rows.h: a source that gives its rows once (a PNG or anymap read
// from a pipe) made readable again, for the conversions that read an image
// more than once (the colour census, quantisation).
//
// Each row is copied into an unnamed scratch file the first time it is
// read; later passes read it back from there. Memory holds no more than a
// row, the scratch file no more than the image the header announced.
#ifndef XWD_HOST_SPOOLED_ROWS_H
#define XWD_HOST_SPOOLED_ROWS_H

#include "convert/unnamed_file.h"
#include "image/image.h"

#include <memory>

namespace xwdhost {

class SpooledRows : public RowSource {
  public:
    explicit SpooledRows(std::unique_ptr<RowSource> once);

    const ImageFormat& format() const override { return once_->format(); }
    void readRow(uint8_t* row) override;
    void restart() override { nextRow_ = 0; }

  private:
    std::unique_ptr<RowSource> once_;
    ScratchFile spool_;
    size_t rowBytes_;
    uint32_t nextRow_ = 0;
    uint32_t spooledRows_ = 0; // rows taken from once_ so far
};

} // namespace xwdhost

#endif // XWD_HOST_SPOOLED_ROWS_H
