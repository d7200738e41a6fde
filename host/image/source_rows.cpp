/*
 * Reads a source one row at a time into a single reused buffer, decoding to colours on request;
 * nextRow and nextColours advance the same source.
 */
#include "image/source_rows.h"

#include "image/pixels.h"

namespace xwdhost {

SourceRows::SourceRows(RowSource& source)
    : source_(source), row_(paddedRowBytes(source.format().width, source.format().bitsPerPixel)),
      colours_(source.format().width) {}

const uint8_t* SourceRows::nextRow() {
    source_.readRow(row_.data());
    return row_.data();
}

const Colour* SourceRows::nextColours() {
    decodeColours(nextRow(), source_.format(), colours_.data());
    return colours_.data();
}

} // namespace xwdhost
