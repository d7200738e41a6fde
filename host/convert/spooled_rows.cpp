/*
 * Passes on the rows of a one-pass source and keeps each in a scratch file at its index times the
 * row size.
 */
#include "convert/spooled_rows.h"

#include "convert/standard_input.h"

#include <stdexcept>

namespace xwdhost {

SpooledRows::SpooledRows(std::unique_ptr<RowSource> once)
    : once_(std::move(once)), spool_(kStandardInputName),
      rowBytes_(paddedRowBytes(once_->format().width, once_->format().bitsPerPixel)) {
    spool_.requireRoom(uint64_t{rowBytes_} * once_->format().height);
}

void SpooledRows::readRow(uint8_t* row) {
    if (nextRow_ >= format().height) {
        throw std::logic_error("read past the last row");
    }
    const uint64_t offset = uint64_t{nextRow_} * rowBytes_;
    // spooledRows_ survives a restart: if a pass stopped after 3 rows, the next takes rows 0 to 2
    // from the spool and row 3 from once_.
    if (nextRow_ < spooledRows_) {
        spool_.readAt(row, rowBytes_, offset);
    } else {
        once_->readRow(row);
        spool_.writeAt(row, rowBytes_, offset);
        ++spooledRows_;
    }
    ++nextRow_;
}

} // namespace xwdhost
