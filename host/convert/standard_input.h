// standard_input.h: standard input ("-") as a file the filter and the
// readers can open by name.
//
// The filter reads with absolute seeks, which a pipe cannot do. A redirected
// regular file is used as it is. From a pipe, an XWD file is first spooled
// into an unnamed scratch file that the system removes however the process
// ends; its header is read and judged by the filter first, and exactly the
// bytes it announces (header, colour map, rows) are taken, so an endless or
// random stream is refused at its first bytes and a header that announces
// more than the disk holds is refused before anything is spooled. PNG and
// the anymaps need no seeks: their readers read the pipe itself, its first
// bytes only peeked at to tell the type.
#ifndef XWD_HOST_STANDARD_INPUT_H
#define XWD_HOST_STANDARD_INPUT_H

#include "convert/unnamed_file.h"
#include "formats/file_types.h"
#include "xwd/filter_library.h"

#include <memory>
#include <string>
#include <vector>

namespace xwdhost {

class InputStream;

// How standard input is named on the command line and in messages.
bool namesStandardInput(const std::string& path);
extern const char* const kStandardInputName;

class StandardInput {
  public:
    enum class Need {
        XwdHeader, // only an XWD header is read (info)
        WholeImage // an image of any type, whole (convert)
    };

    // Reads standard input as far as `need` requires; throws with a
    // message for people when it is no usable input.
    StandardInput(const FilterLibrary& filter, Need need);

    // A name that opens the input.
    const std::string& path() const { return path_; }
    FileType type() const { return type_; }
    // False for PNG and anymaps read straight from a pipe, which give their
    // rows once.
    bool rereadable() const { return rereadable_; }

  private:
    void useStream(const FilterLibrary& filter, Need need);
    void spoolXwd(const FilterLibrary& filter, Need need, InputStream& stream);
    void spoolReach(InputStream& stream, uint64_t reach, uint64_t spooled,
                    std::vector<uint8_t>& chunk);

    std::unique_ptr<ScratchFile> spool_;
    std::string path_;
    FileType type_ = FileType::Xwd;
    bool rereadable_ = true;
};

} // namespace xwdhost

#endif // XWD_HOST_STANDARD_INPUT_H
