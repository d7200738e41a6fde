// xwd_error.h: a failure reported by the filter, or found by the host while
// talking to it, with the message a person should see.
#ifndef XWD_HOST_XWD_ERROR_H
#define XWD_HOST_XWD_ERROR_H

#include <cstdint>
#include <stdexcept>
#include <string>

namespace xwdhost {

class XwdError : public std::runtime_error {
  public:
    explicit XwdError(const std::string& message, int32_t status = 0)
        : std::runtime_error(message), status_(status) {}
    // The filter's status, or 0 when the host found the problem.
    int32_t status() const { return status_; }

  private:
    int32_t status_;
};

} // namespace xwdhost

#endif // XWD_HOST_XWD_ERROR_H
