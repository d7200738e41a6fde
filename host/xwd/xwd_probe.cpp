#include "xwd/xwd_probe.h"

#include "xwd/xwd_memory.h"
#include "xwd_layout.h"

namespace xwdhost {

XwdProbe probeXwd(const FilterLibrary& filter, const uint8_t* data, size_t size) {
    XwdProbe probe;
    if (size < xwdlayout::kLeadingWordBytes) {
        probe.verdict = ProbeVerdict::NeedsMoreBytes;
        probe.failure = XwdError(FailureKind::Broken, "the file ends inside the XWD header");
        return probe;
    }
    try {
        probe.info = xwdInfoOfBytes(filter, data, size);
        probe.verdict = ProbeVerdict::HeaderComplete;
    } catch (const XwdError& failure) {
        // The filter reads the two leading words first: a read failure
        // past them says the start was recognised and the rest is not in.
        const bool cutShort = failure.status() == FLT_ERR_READ;
        probe.verdict = cutShort ? ProbeVerdict::NeedsMoreBytes : ProbeVerdict::NotXwd;
        probe.failure = failure;
    }
    return probe;
}

bool passesXwdProbe(const FilterLibrary& filter, const uint8_t* data, size_t size) {
    return size >= xwdlayout::kLeadingWordBytes &&
           probeXwd(filter, data, size).verdict != ProbeVerdict::NotXwd;
}

} // namespace xwdhost
