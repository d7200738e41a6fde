// served_file.h: giving the filter a file name whose contents are an input.
//
// fltLoad opens its file by name through the kernel, so the load target
// needs a name for every input. On Linux the bytes go into an anonymous
// memory file and the name is its /proc/self/fd path: the kernel opens,
// reads and closes it exactly as it would a file on disk, and no disk is
// touched. Elsewhere the bytes go to a temporary file.
#ifndef XWD_FUZZ_SERVED_FILE_H
#define XWD_FUZZ_SERVED_FILE_H

#include <cstddef>
#include <cstdint>

namespace xwdfuzz {

// Makes `size` bytes at `data` the contents of the returned name, which
// stays valid (and keeps these contents) until the next call; NULL when the
// bytes cannot be served.
const char* serveBytes(const uint8_t* data, size_t size);

} // namespace xwdfuzz

#endif // XWD_FUZZ_SERVED_FILE_H
