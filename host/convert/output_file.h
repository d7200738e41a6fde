// output_file.h: an output that appears whole or not at all.
//
// A conversion writes to a hidden partial file beside the target and moves
// it into place only when it has succeeded, so a failed or interrupted
// conversion never leaves half a picture under the real name. Without
// permission to overwrite, the move fails if the target exists, even when
// it appeared while the conversion ran.
#ifndef XWD_HOST_OUTPUT_FILE_H
#define XWD_HOST_OUTPUT_FILE_H

#include <stdexcept>
#include <string>

namespace xwdhost {

class OutputExistsError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class OutputFile {
  public:
    // Throws OutputExistsError when `target` exists and may not be replaced.
    OutputFile(std::string target, bool overwrite);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Where the conversion writes.
    const std::string& partialPath() const { return partial_; }
    // Moves the finished partial file to the target.
    void commit();

  private:
    std::string target_;
    std::string partial_;
    bool overwrite_;
    bool committed_ = false;
};

} // namespace xwdhost

#endif // XWD_HOST_OUTPUT_FILE_H
