// xwd_memory.h: XWD files that are bytes in memory rather than files on
// disk, as image toolkits hand them over (a stream, a buffer, chunks as
// they arrive) and want them back.
//
// The filter opens its files by name through the kernel, so the bytes are
// given a name: an anonymous memory file, opened through /proc/self/fd,
// that the filter reads and writes as it would a file on disk.
#ifndef XWD_HOST_XWD_MEMORY_H
#define XWD_HOST_XWD_MEMORY_H

#include "depth/colour_census.h"
#include "image/image.h"
#include "xwd/filter_library.h"
#include "xwd/xwd_info.h"
#include "xwd/xwd_save.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace xwdhost {

// An anonymous file in memory that grows as bytes are appended; closed
// and gone with the object. Throws XwdError when the system has none.
class MemoryFile {
  public:
    MemoryFile();
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    void append(const uint8_t* data, size_t size);
    // The name under which the filter (or anyone in this process) opens it.
    const std::string& name() const { return name_; }
    // Everything the file holds now.
    std::vector<uint8_t> contents() const;

  private:
    int descriptor_ = -1;
    std::string name_;
    uint64_t size_ = 0;
};

// The filter's description of the bytes, which must hold at least the
// fixed header; throws XwdError like xwdInfo.
XwdInfo xwdInfoOfBytes(const FilterLibrary& filter, const uint8_t* data, size_t size);

// loadXwd on bytes, which the kernel reads where they lie: no copy, and
// no /proc (a sandbox may have none).
void loadXwdBytes(const FilterLibrary& filter, const uint8_t* data, size_t size, RowSink& sink);

// The palette the file's rows index (empty for 32-bit images), read without
// decoding more than the first row.
Palette readXwdPalette(const FilterLibrary& filter, const std::string& path);

// saveXwd into memory: the bytes of the file it wrote.
std::vector<uint8_t> saveXwdToBytes(const FilterLibrary& filter, RowSource& source,
                                    CensusCache& census, const SaveOptions& options);

} // namespace xwdhost

#endif // XWD_HOST_XWD_MEMORY_H
