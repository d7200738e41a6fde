// xwd_error.h: a failure reported by the filter, or found by the host while
// talking to it, with the message a person should see.
//
// Hosts sort failures by kind alone: each maps the kind and the message to
// its own toolkit's errors in one place, and none reads the filter's
// status codes.
#ifndef XWD_HOST_XWD_ERROR_H
#define XWD_HOST_XWD_ERROR_H

#include <cstdint>
#include <stdexcept>
#include <string>

namespace xwdhost {

enum class FailureKind {
    NotXwd, // the bytes are no XWD file
    Broken, // an XWD file the filter refuses, one cut short, or a failed read or write
    Memory  // more than there is memory for
};

// The kind of a failure the filter reported with `status`.
FailureKind failureKindOf(int32_t status);

class XwdError : public std::runtime_error {
  public:
    explicit XwdError(const std::string& message, int32_t status = 0)
        : std::runtime_error(message), kind_(failureKindOf(status)), status_(status) {}
    XwdError(FailureKind kind, const std::string& message, int32_t status = 0)
        : std::runtime_error(message), kind_(kind), status_(status) {}
    FailureKind kind() const { return kind_; }
    // The filter's status, or 0 when the host found the problem; for the
    // host library's own use.
    int32_t status() const { return status_; }

  private:
    FailureKind kind_;
    int32_t status_;
};

} // namespace xwdhost

#endif // XWD_HOST_XWD_ERROR_H
