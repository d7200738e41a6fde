// status_text.h: the filter's status codes in words, for people.
#ifndef XWD_HOST_STATUS_TEXT_H
#define XWD_HOST_STATUS_TEXT_H

#include <cstdint>
#include <string>

namespace xwdhost {

// A sentence fragment for any status the filter returns, including values
// it passes through from the host's own callbacks.
std::string statusMessage(int32_t status);

} // namespace xwdhost

#endif // XWD_HOST_STATUS_TEXT_H
