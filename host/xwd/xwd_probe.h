// xwd_probe.h: whether the first bytes of a file are an XWD file's, asked
// of the filter; the one verdict that every host's probe and every reader
// of a stream goes by.
#ifndef XWD_HOST_XWD_PROBE_H
#define XWD_HOST_XWD_PROBE_H

#include "xwd/filter_library.h"
#include "xwd/xwd_error.h"
#include "xwd/xwd_info.h"

#include <cstddef>
#include <cstdint>

namespace xwdhost {

enum class ProbeVerdict {
    NotXwd,         // the first bytes are no XWD header
    NeedsMoreBytes, // XWD or maybe so, but the fixed header is not all in
    HeaderComplete  // an XWD header the filter describes
};

struct XwdProbe {
    ProbeVerdict verdict = ProbeVerdict::NotXwd;
    XwdInfo info; // when the header is complete
    // Otherwise why not: the filter's reason, with the failure's kind
    // (NotXwd, or Broken for a header not all in).
    XwdError failure{FailureKind::NotXwd, ""};
};

// The verdict on the first `size` bytes of a file (a prefix or all of it).
// Fewer bytes than the two leading words give NeedsMoreBytes: a caller
// that has all of the file's bytes knows that it was cut short.
XwdProbe probeXwd(const FilterLibrary& filter, const uint8_t* data, size_t size);

// Whether a toolkit should offer a file whose first `size` bytes these are
// to the filter: enough to say that it is worth trying, not that it loads.
// A start shorter than the two leading words is offered to no one.
bool passesXwdProbe(const FilterLibrary& filter, const uint8_t* data, size_t size);

} // namespace xwdhost

#endif // XWD_HOST_XWD_PROBE_H
