// The host's PNG reader on any bytes, judged against libpng. The reader
// runs twice, inflating on the caller's thread and on a thread of its own
// (interlaced files take the libpng path inside it either way), and each
// time either both it and libpng refuse, or its rows equal libpng's after
// the same reductions (png_reference.h, which also states the rule for
// damage after the last row). A wrong pixel fails as a crash does.
#include "fuzz_check.h"
#include "fuzz_targets.h"
#include "host_rows.h"
#include "png_reference.h"
#include "served_file.h"

#include "formats/png_reader.h"

namespace xwdfuzz {

int fuzzPngReader(const uint8_t* data, size_t size) {
    const char* name = serveBytes(data, size);
    fuzzCheck(name != nullptr, "input served as a file");
    const RgbPicture reference = readWithLibpng(data, size);
    // A 1-bit pixel takes an eighth of an inflated byte.
    const uint64_t mostPixels = 8 * (kMostInflation * size + kInflationSlack);
    for (const bool inflateAhead : {false, true}) {
        const RgbPicture host = readHostPicture(
            [&] { return std::make_unique<xwdhost::PngReader>(name, inflateAhead); }, mostPixels);
        if (!host.read && reference.damagedAfterLastRow) {
            // Damage right after the last row's bytes that the host's
            // inflater reached by reading ahead (png_reference.h).
            continue;
        }
        checkSamePicture(host, reference,
                         inflateAhead ? "the PNG reader (inflating ahead) disagrees with libpng"
                                      : "the PNG reader disagrees with libpng");
    }
    return 0;
}

} // namespace xwdfuzz
