// The host's anymap reader (PBM, PGM, PPM plain and raw, PAM) on any
// bytes, judged against netpbm's library: either both refuse, or the
// host's rows equal netpbm's after the host's reductions
// (anymap_reference.h). A wrong pixel fails as a crash does.
#include "anymap_reference.h"
#include "fuzz_check.h"
#include "fuzz_targets.h"
#include "host_rows.h"
#include "served_file.h"

#include "formats/pnm_reader.h"

namespace xwdfuzz {

int fuzzAnymapReader(const uint8_t* data, size_t size) {
    const char* name = serveBytes(data, size);
    fuzzCheck(name != nullptr, "input served as a file");
    const RgbPicture reference = readWithNetpbm(data, size);
    // Raw PBM packs eight pixels a byte; nothing packs more.
    const uint64_t mostPixels = 8 * uint64_t{size} + 8;
    const RgbPicture host =
        readHostPicture([&] { return std::make_unique<xwdhost::PnmReader>(name); }, mostPixels);
    if (pamHeaderLineBeyondNetpbm(data, size)) {
        return 0; // read by the host under the sanitizers, not judged
    }
    checkSamePicture(host, reference, "the anymap reader disagrees with netpbm");
    return 0;
}

} // namespace xwdfuzz
