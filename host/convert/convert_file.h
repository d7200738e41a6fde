// convert_file.h: one image file to another, in whichever direction.
#ifndef XWD_HOST_CONVERT_FILE_H
#define XWD_HOST_CONVERT_FILE_H

#include "formats/file_types.h"
#include "threads/worker_pool.h"
#include "xwd/filter_library.h"
#include "xwd/xwd_save.h"

#include <optional>
#include <string>

namespace xwdhost {

struct ConvertOptions {
    SaveOptions xwd;            // for XWD output
    bool overwrite = false;     // replace an existing output
    WorkerPool* pool = nullptr; // threads that compress PNG output; none: the caller's
    // Read and write on two threads (row_pipeline.h). XWD to XWD always
    // does: the filter's load pushes its rows while its save pulls them.
    bool overlap = false;
    // The output's type, instead of the one its extension names.
    std::optional<FileType> outputType;
};

// Converts `input` (XWD, PNG or an anymap, told by its contents) to
// `output` (told by options.outputType or its extension). "-" as `input`
// reads standard input, "-" as `output` (with options.outputType) writes
// standard output. Rows stream from reader to writer, in a second pass
// over the input where the depth or the palette needs one (a piped input
// is spooled for it); quantising an image of up to 2000 x 2000 pixels
// holds it. Throws with a message for people; a failed conversion leaves
// no output behind.
void convertFile(const FilterLibrary& filter, const std::string& input, const std::string& output,
                 const ConvertOptions& options);

} // namespace xwdhost

#endif // XWD_HOST_CONVERT_FILE_H
