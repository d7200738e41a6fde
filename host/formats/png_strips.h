// png_strips.h: a PNG's image data compressed in strips of rows that can
// be compressed side by side yet join into the one zlib stream PNG wants.
//
// Each strip is filtered and deflated on its own. It is primed with the
// last 32 KiB of the filtered bytes before it, so matches reach back
// across the seam as in one long stream, and it ends with a sync flush
// (an empty stored block) so the next strip starts on a byte; the last
// strip ends the stream instead. The Adler-32 of every strip's bytes
// combines into the stream's. A strip recomputes the filtered rows that
// prime it from the rows before it, so no strip waits for another.
//
// The strip height depends only on the row length, never on the number
// of threads, so the file is the same bytes on any machine.
#ifndef XWD_HOST_PNG_STRIPS_H
#define XWD_HOST_PNG_STRIPS_H

#include "formats/png_layout.h"
#include "image/image.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace xwdhost {

// About this many filtered bytes a strip.
constexpr size_t kPngStripBytes = size_t{256} * 1024;
// What deflate can reach back: the priming of a strip.
constexpr size_t kDeflateWindow = size_t{32} * 1024;

// Rows in every strip but the last, for PNG rows of `rowBytes` bytes.
uint32_t pngStripRows(size_t rowBytes);
// Rows before a strip whose filtered bytes cover the deflate window.
uint32_t pngPrimingRows(size_t rowBytes);

// Bytes of an IDAT chunk around its data: length and type before, CRC after.
constexpr size_t kChunkHead = 8;
constexpr size_t kChunkTail = 4;

struct PngStrip {
    // What to compress.
    uint32_t firstRow = 0;    // image row of the strip's first own row
    uint32_t rows = 0;        // own rows
    uint32_t contextRows = 0; // host rows before firstRow at the front of hostRows
    bool first = false;       // starts the zlib stream
    bool last = false;        // ends it
    std::vector<uint8_t> hostRows;

    // The result: an IDAT chunk with kChunkHead bytes reserved in front and
    // the CRC not yet appended; `crc` covers the type and the data so far.
    std::vector<uint8_t> chunk;
    uint32_t crc = 0;
    uint32_t adler = 1; // of the strip's own filtered bytes
    size_t filteredBytes = 0;
    std::string error; // empty when it worked
    std::atomic<bool> done{false};
};

// Filters and deflates `strip` (at zlib `level`) into its chunk; records a
// failure in strip.error. Never throws.
void compressPngStrip(PngStrip& strip, const ImageFormat& format, const PngLayout& layout,
                      int level);

} // namespace xwdhost

#endif // XWD_HOST_PNG_STRIPS_H
