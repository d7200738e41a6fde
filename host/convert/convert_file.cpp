#include "convert/convert_file.h"

#include "convert/output_file.h"
#include "formats/file_types.h"
#include "image/memory_image.h"
#include "xwd/xwd_load.h"

#include <stdexcept>

namespace xwdhost {

namespace {

FileType outputType(const std::string& output) {
    const std::optional<FileType> type = fileTypeOfName(output);
    if (!type) {
        throw std::invalid_argument("cannot tell the output type of " + output +
                                    " (use .xwd, .png, .ppm, .pgm, .pbm or .pam)");
    }
    return *type;
}

void xwdToXwd(const FilterLibrary& filter, const std::string& input, const std::string& output,
              const SaveOptions& options) {
    MemoryImage image;
    loadXwd(filter, input, image);
    CensusCache census;
    saveXwd(filter, image, census, output, options);
}

} // namespace

void convertFile(const FilterLibrary& filter, const std::string& input, const std::string& output,
                 const ConvertOptions& options) {
    const FileType target = outputType(output);
    const FileType source = fileTypeOfContents(input);
    OutputFile file(output, options.overwrite);
    const std::string& written = file.partialPath();
    if (source == FileType::Xwd && target == FileType::Xwd) {
        xwdToXwd(filter, input, written, options.xwd);
    } else if (source == FileType::Xwd) {
        loadXwd(filter, input, *createImageSink(target, written));
    } else if (target == FileType::Xwd) {
        CensusCache census;
        saveXwd(filter, *openImageSource(source, input), census, written, options.xwd);
    } else {
        pumpRows(*openImageSource(source, input), *createImageSink(target, written));
    }
    file.commit();
}

} // namespace xwdhost
