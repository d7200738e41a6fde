/*
 * Puts a filter status into words and sorts it into the failure kind that hosts act on. The two
 * mappings are independent: the text tells the listed codes apart, while the kind singles out
 * memory alone.
 */
#include "xwd/status_text.h"

#include "xwd/xwd_error.h"

#include "host_api.h"

namespace xwdhost {

std::string statusMessage(int32_t status) {
    switch (status) {
    case FLT_OK:
        return "success";
    case FLT_ERR_MEMORY:
        return "out of memory";
    case FLT_ERR_WRITE:
        return "writing the file failed (disk full or not writable?)";
    case FLT_ERR_READ:
        return "the file ends before its header, colour map or rows do";
    case FLT_ERR_NO_NAME:
        return "no file name was given";
    case FLT_ERR_FORMAT:
        return "not an XWD file, or one whose contents are not supported";
    case FLT_ERR_OPEN:
        return "the file cannot be opened (missing or not readable?)";
    case FLT_ERR_ARGUMENT:
        return "the filter was handed a missing buffer";
    case FLT_ERR_CREATE:
        return "the output file cannot be created";
    case FLT_ERR_DEPTH:
        return "unsupported bits per pixel";
    default:
        break;
    }
    // Codes without a case are split by sign around FLT_OK, and the number is kept in the text so
    // that a value passed through from a callback can still be identified.
    if (status > FLT_OK) {
        return "the filter stopped early (status " + std::to_string(status) + ")";
    }
    return "the filter or the host stopped with status " + std::to_string(status);
}

FailureKind failureKindOf(int32_t status) {
    // FLT_ERR_FORMAT also gives Broken; NotXwd has to be passed to XwdError explicitly.
    return status == FLT_ERR_MEMORY ? FailureKind::Memory : FailureKind::Broken;
}

} // namespace xwdhost
