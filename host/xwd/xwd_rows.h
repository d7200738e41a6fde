// xwd_rows.h: an XWD file as a source of rows that the filter decodes as
// they are asked for, so that XWD to XWD holds a few blocks of rows rather
// than the picture.
//
// The filter's load pushes rows to a callback and its save pulls them, so
// the load runs on a thread of its own and its rows come through a short
// queue, the two sides overlapping as every other conversion's do. A
// conversion that reads the image more than once (the colour census,
// quantisation) restarts the source, and the file is loaded again from the
// top. Each later reading is checked against the first: the file's size
// and modification time before it starts, and a checksum of its decoded
// rows when it ends; a reading that fails is checked the same way. A file
// that changed in between fails the conversion with a message that says
// so, rather than writing a mix of two pictures.
#ifndef XWD_HOST_XWD_ROWS_H
#define XWD_HOST_XWD_ROWS_H

#include "image/image.h"
#include "xwd/filter_library.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

namespace xwdhost {

class XwdRows : public RowSource {
  public:
    // Starts the first reading of `path` and waits for its palette. Rows of
    // indexed depths other than 1, 4 and 8 come widened to 8 bits, the
    // depths a bitmap is saved from. Throws XwdError when the filter
    // refuses the file.
    XwdRows(const FilterLibrary& filter, std::string path);
    ~XwdRows() override;
    XwdRows(const XwdRows&) = delete;
    XwdRows& operator=(const XwdRows&) = delete;

    const ImageFormat& format() const override { return format_; }
    void readRow(uint8_t* row) override;
    void restart() override;

    // The file's size and modification time: a file whose stamp is not the
    // one it had at the first reading is not the same picture.
    struct Stamp {
        uintmax_t size = 0;
        timespec modified{};
    };

  private:
    class Reading; // one load of the file on its own thread

    void startReading();
    void stopReading();
    void endReading();
    [[noreturn]] void reportChange(const std::string& what) const;
    void checkUnchanged() const;

    const FilterLibrary& filter_;
    std::string path_;
    ImageFormat format_;
    Stamp firstStamp_;
    std::unique_ptr<Reading> reading_;
    unsigned readings_ = 0;       // readings started
    uint32_t rowsTaken_ = 0;      // of the current reading
    std::optional<uint64_t> sum_; // the checksum of the first whole reading
};

} // namespace xwdhost

#endif // XWD_HOST_XWD_ROWS_H
