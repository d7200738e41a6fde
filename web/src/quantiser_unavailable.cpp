// The web build's stand-in for the native host's quantiser: libimagequant
// has no WebAssembly build here, so an image with more colours than a 4- or
// 8-bit palette holds is refused with the reason instead of saved with
// colours nobody chose. Exact palettes, black and white by error diffusion,
// and 16- to 32-bit files are the native host's own code.
#include "depth/depth_converters.h"
#include "host_api.h"
#include "xwd/xwd_error.h"

#include <string>

namespace xwdhost {

std::unique_ptr<DepthConverter> makeQuantisedRows(RowSource& source, int targetBits) {
    (void)source;
    const std::string colours = std::to_string(1u << targetBits);
    throw XwdError("the image has more than " + colours + " colours, too many for a " +
                       std::to_string(targetBits) +
                       "-bit file without quantising, which this build does not do; save at 32 "
                       "bits (or 1 for black and white), or reduce the image to " +
                       colours + " colours first",
                   FLT_ERR_DEPTH);
}

} // namespace xwdhost
