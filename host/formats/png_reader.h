// png_reader.h: a PNG file as a host bitmap, read row by row.
//
// Palette images of 1 and 4 bits stay packed with their palette, other
// palette images become 8-bit indices; grey images become indices into a
// grey ramp; colour images become 24-bit blue, green, red. Sixteen-bit
// samples keep their high byte and alpha is dropped: an XWD file has no
// transparency.
//
// The host reads the container itself (chunks and their CRCs), inflates
// with ISA-L and undoes the row filters a row at a time, holding a buffer
// of inflated bytes and two rows whatever the image size. The stream is
// read as far as the last row's last byte and no further: damage after
// it is tolerated, as browsers do, and a stream that inflates to more
// than the header allows is never inflated past that. Interlaced files
// go to libpng (libpng_reader.h): their rows only exist after the last
// pass, so they are read whole anyway.
#ifndef XWD_HOST_PNG_READER_H
#define XWD_HOST_PNG_READER_H

#include "formats/inflater.h"
#include "formats/libpng_reader.h"
#include "formats/png_layout.h"
#include "image/image.h"
#include "threads/block_queue.h"

#include <memory>
#include <string>
#include <vector>

namespace xwdhost {

// The IHDR of a PNG file.
struct PngHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    int bitDepth = 0;
    int colourType = 0;
    bool interlaced = false;
};

class PngReader : public RowSource {
  public:
    // With `inflateAhead`, a thread of its own inflates ahead of the rows.
    explicit PngReader(std::string path, bool inflateAhead = false);
    ~PngReader() override;
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    const ImageFormat& format() const override;
    void readRow(uint8_t* row) override;
    void restart() override;

  private:
    class Chunks;
    void open();
    void readHeaderChunks();
    void readPalette();
    void describe();
    size_t inflateSome(uint8_t* out, size_t capacity);
    void checkZlibHeader(const uint8_t* bytes, size_t size);
    void takeInflated(uint8_t* out, size_t size);
    void startInflating();
    void stopInflating();
    void pngRowToHost(const uint8_t* pngRow, uint8_t* row) const;

    std::string path_;
    bool inflateAhead_;
    std::unique_ptr<BlockQueue> ahead_; // the inflating thread's output
    std::unique_ptr<Chunks> chunks_;
    std::unique_ptr<LibpngReader> interlaced_;
    std::unique_ptr<Inflater> inflater_;
    PngHeader header_;
    Palette palette_;
    ImageFormat format_;
    size_t rowBytes_ = 0;   // one PNG row without its filter byte
    size_t pixelBytes_ = 1; // the filters' distance to the left neighbour
    int channels_ = 1;
    std::vector<uint8_t> inflated_; // inflating on this thread: what waits
    size_t inflatedStart_ = 0;
    size_t inflatedEnd_ = 0;
    uint64_t imageBytesLeft_ = 0; // of the inflated stream, filter bytes included
    bool streamEnded_ = false;
    bool inflateNeedsInput_ = true;
    uint8_t zlibHeader_[2] = {}; // the stream's first two bytes, as they arrive
    size_t zlibHeaderBytes_ = 0;
    // Filter byte and row, this row and the one above.
    std::vector<uint8_t> above_;
    std::vector<uint8_t> current_;
    uint32_t nextRow_ = 0;
};

} // namespace xwdhost

#endif // XWD_HOST_PNG_READER_H
