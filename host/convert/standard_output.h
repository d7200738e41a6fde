// standard_output.h: standard output ("-") as the place a conversion
// writes to.
//
// Nothing is spooled: the filter writes XWD front to back (header, colour
// map, rows, each where the one before ended), so the kernel is handed
// standard output as an attached stream written in turn; the PNG and
// anymap writers write it through a stream of their own. Either way a
// pipe takes the bytes as they are made, and a redirected file keeps its
// position and append mode. While a StandardOutput lives, SIGPIPE is
// expected to be ignored (the tool does so), so that a reader that leaves
// early shows up as a failed write, told as such.
#ifndef XWD_HOST_STANDARD_OUTPUT_H
#define XWD_HOST_STANDARD_OUTPUT_H

#include <cstdio>
#include <string>

namespace xwdhost {

bool namesStandardOutput(const std::string& path);
extern const char* const kStandardOutputName;

class StandardOutput {
  public:
    StandardOutput();
    ~StandardOutput();
    StandardOutput(const StandardOutput&) = delete;
    StandardOutput& operator=(const StandardOutput&) = delete;

    // The name under which the filter opens standard output.
    const std::string& filterName() const { return filterName_; }
    // A stream of its own onto standard output, for a writer to close.
    std::FILE* openStream() const;
    // Whether the reader of a pipe or socket has closed its end.
    static bool readerGone();

  private:
    std::string filterName_;
};

} // namespace xwdhost

#endif // XWD_HOST_STANDARD_OUTPUT_H
