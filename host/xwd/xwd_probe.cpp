#include "xwd/xwd_probe.h"

#include "xwd/status_text.h"
#include "xwd/xwd_memory.h"
#include "xwd_layout.h"

namespace xwdhost {

XwdProbe probeXwd(const FilterLibrary& filter, const uint8_t* data, size_t size) {
    XwdProbe probe;
    if (size < xwdlayout::kLeadingWordBytes) {
        probe.verdict = ProbeVerdict::NeedsMoreBytes;
        probe.failure = XwdError(FailureKind::Broken, statusMessage(FLT_ERR_READ), FLT_ERR_READ);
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
        FailureKind kind = cutShort ? FailureKind::Broken : FailureKind::NotXwd;
        if (failure.kind() == FailureKind::Memory) {
            kind = FailureKind::Memory; // the filter could not look, for want of memory
        }
        probe.failure = XwdError(kind, failure.what(), failure.status());
    }
    return probe;
}

bool passesXwdProbe(const FilterLibrary& filter, const uint8_t* data, size_t size) {
    return size >= xwdlayout::kLeadingWordBytes &&
           probeXwd(filter, data, size).verdict != ProbeVerdict::NotXwd;
}

} // namespace xwdhost
