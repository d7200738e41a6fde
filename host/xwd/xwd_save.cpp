/*
 * Settles the file's depth first, then gives the filter a request whose callbacks pull rows
 * through a session over the source and the census. The request points into the session and at the
 * path's characters, so both must last until the filter returns. The session also carries back an
 * exception and the number of rows served, and a save succeeds only when both of these and the
 * status pass.
 */
#include "xwd/xwd_save.h"

#include "xwd/save_callbacks.h"
#include "xwd/status_text.h"
#include "xwd/xwd_error.h"

#include <exception>

namespace xwdhost {

namespace {

bool isSaveDepth(int bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

} // namespace

int chooseSaveDepth(RowSource& source, CensusCache& census, const SaveOptions& options) {
    if (options.bitsPerPixel != 0) {
        if (!isSaveDepth(options.bitsPerPixel)) {
            throw XwdError(statusMessage(FLT_ERR_DEPTH) + " (" +
                               std::to_string(options.bitsPerPixel) +
                               "; use 1, 4, 8, 16, 24 or 32)",
                           FLT_ERR_DEPTH);
        }
        return options.bitsPerPixel;
    }
    const ColourCensus& colours = census.of(source);
    // Two colours give 1 and three give 8; with manyColours set, X11 gets 24 and X10 gets 8.
    if (!colours.manyColours && colours.colours.size() <= 2) {
        return 1;
    }
    if (!colours.manyColours || options.generation == XwdGeneration::X10) {
        return 8;
    }
    return 24;
}

void saveXwd(const FilterLibrary& filter, RowSource& source, CensusCache& census,
             const std::string& path, const SaveOptions& options) {
    const int depth = chooseSaveDepth(source, census, options);
    SaveSession session(source, census);
    SaveRequest request{};
    request.fileName = path.c_str();
    request.bitmap = &session.bitmap;
    request.requestedBitsPerPixel = depth;
    request.format = options.generation == XwdGeneration::X10 ? FMT_XWD_X10 : FMT_XWD_X11;
    request.prepare = prepareRows;
    request.release = releaseRows;
    request.getRow = getRow;
    const int32_t status = filter.save(&request);
    // Checked before the status, so the caller receives the original exception, not the filter's
    // code for the save it ended.
    if (session.error) {
        std::rethrow_exception(session.error);
    }
    if (status < FLT_OK) {
        throw XwdError("saving failed: " + statusMessage(status), status);
    }
    // A good status alone is not enough: 90 rows served for a height of 100 still throws.
    if (session.rowsServed < session.bitmap.height) {
        throw XwdError("the filter wrote " + std::to_string(session.rowsServed) + " of " +
                       std::to_string(session.bitmap.height) + " rows");
    }
}

} // namespace xwdhost
