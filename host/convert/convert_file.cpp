/*
 * Settles the output type first, then opens the input and sends its rows down one of four routes,
 * chosen by whether each end is XWD. The filter loads and saves XWD, while a RowSource or RowSink
 * handles the other types. A Destination hides from the routes whether the bytes go to a file or
 * to standard output. For a named file the commit comes last, so an exception on the way leaves
 * the target's name as it was.
 */
#include "convert/convert_file.h"

#include "convert/output_file.h"
#include "convert/spooled_rows.h"
#include "convert/standard_input.h"
#include "convert/standard_output.h"
#include "formats/file_types.h"
#include "image/row_pipeline.h"
#include "xwd/xwd_load.h"
#include "xwd/xwd_rows.h"

#include <functional>
#include <memory>
#include <stdexcept>

namespace xwdhost {

namespace {

// An explicit type wins over the name: with Png chosen, out.ppm is written as PNG. Otherwise the
// extension alone decides, and a name that tells nothing is refused.
FileType outputType(const std::string& output, const ConvertOptions& options) {
    if (options.outputType) {
        return *options.outputType;
    }
    if (namesStandardOutput(output)) {
        throw std::invalid_argument(std::string(kStandardOutputName) +
                                    " has no extension to tell its type by (use --to)");
    }
    const std::optional<FileType> type = fileTypeOfName(output);
    if (!type) {
        throw std::invalid_argument("cannot tell the output type of " + output +
                                    " (use .xwd, .png, .ppm, .pgm, .pbm or .pam, or --to)");
    }
    return *type;
}

// Where the input is read from, by name, and what it holds.
struct Input {
    std::string path;
    FileType type = FileType::Xwd;
    // Stays true for named files. A PNG or anymap from a pipe makes it false, and imageSource then
    // spools if several passes are needed.
    bool rereadable = true;
    std::unique_ptr<StandardInput> standardInput; // keeps a spooled input alive
};

Input openInput(const FilterLibrary& filter, const std::string& name) {
    Input input;
    if (namesStandardInput(name)) {
        input.standardInput =
            std::make_unique<StandardInput>(filter, StandardInput::Need::WholeImage);
        input.path = input.standardInput->path();
        input.type = input.standardInput->type();
        input.rereadable = input.standardInput->rereadable();
        return input;
    }
    input.path = name;
    // The contents decide, not the extension, so a PNG named picture.xwd is read as PNG.
    input.type = fileTypeOfContents(name);
    return input;
}

// Where the output goes: a name the filter opens, and the writer for
// every other type.
struct Destination {
    std::string xwdName;
    // Called only when the target is not XWD, so no stream is opened where the filter itself
    // writes to xwdName.
    std::function<std::unique_ptr<RowSink>(FileType)> sink;
};

// A PNG or anymap reader; one that gives its rows once is spooled when the
// conversion needs more than one pass.
std::unique_ptr<RowSource> imageSource(const Input& input, bool manyPasses, bool overlap) {
    std::unique_ptr<RowSource> source = openImageSource(input.type, input.path, overlap);
    if (manyPasses && !input.rereadable) {
        return std::make_unique<SpooledRows>(std::move(source));
    }
    return source;
}

void convertInto(const FilterLibrary& filter, const Input& input, FileType target,
                 const Destination& destination, const ConvertOptions& options) {
    const SaveOptions& xwd = options.xwd;
    if (input.type == FileType::Xwd && target == FileType::Xwd) {
        // The filter's load runs on a thread of its own whatever
        // options.overlap says: its rows are pushed, the save pulls them.
        XwdRows rows(filter, input.path);
        CensusCache census;
        saveXwd(filter, rows, census, destination.xwdName, xwd);
    } else if (input.type == FileType::Xwd) {
        const std::unique_ptr<RowSink> sink = destination.sink(target);
        // A PNG writer already hands its work to the pool.
        if (options.overlap && target != FileType::Png) {
            // Declared after sink and so destroyed before it, even when loadXwd throws, because it
            // passes its rows on to that sink.
            WriteBehindSink behind(*sink);
            loadXwd(filter, input.path, behind);
        } else {
            loadXwd(filter, input.path, *sink);
        }
    } else if (target == FileType::Xwd) {
        CensusCache census;
        // A save may read the rows more than once, for the census or for quantising, hence the
        // true: a piped PNG is spooled here, one in a file is not.
        const std::unique_ptr<RowSource> reader = imageSource(input, true, options.overlap);
        if (options.overlap) {
            ReadAheadSource ahead(*reader);
            saveXwd(filter, ahead, census, destination.xwdName, xwd);
        } else {
            saveXwd(filter, *reader, census, destination.xwdName, xwd);
        }
    } else {
        // One pass is enough, so even a piped input needs no spool. Both temporaries live until
        // pumpRows has returned.
        pumpRows(*imageSource(input, false, false), *destination.sink(target));
    }
}

void convertToStandardOutput(const FilterLibrary& filter, const Input& input, FileType target,
                             const ConvertOptions& options) {
    const StandardOutput output;
    const Destination destination{output.filterName(), [&output, &options](FileType type) {
                                      return createImageSink(type, output.openStream(),
                                                             kStandardOutputName, options.pool);
                                  }};
    try {
        convertInto(filter, input, target, destination, options);
    } catch (const std::exception& error) {
        // A reader that left shows up as a failed write in the filter or a writer, so the
        // descriptor itself is asked for the cause. Any other error goes on unchanged.
        if (StandardOutput::readerGone()) {
            throw std::runtime_error(std::string(kStandardOutputName) +
                                     " was closed by its reader before the image was complete");
        }
        throw;
    }
}

} // namespace

void convertFile(const FilterLibrary& filter, const std::string& input, const std::string& output,
                 const ConvertOptions& options) {
    const FileType target = outputType(output, options);
    if (namesStandardOutput(output)) {
        convertToStandardOutput(filter, openInput(filter, input), target, options);
        return;
    }
    // Made before the input is opened, so an existing output that may not be replaced is refused
    // before standard input is read.
    OutputFile file(output, options.overwrite);
    const Input source = openInput(filter, input);
    const Destination destination{file.partialPath(), [&file, &output, &options](FileType type) {
                                      return createImageSink(type, file.openStream(), output,
                                                             options.pool);
                                  }};
    convertInto(filter, source, target, destination, options);
    // Reached only after convertInto has returned and its sink is destroyed. On an exception the
    // destructor of file discards the unfinished output instead.
    file.commit();
}

} // namespace xwdhost
