// output_file.h: an output that appears whole or not at all.
//
// A conversion writes into an unnamed file in the target's folder, which
// gets the target's name only when the conversion has succeeded: a failed
// conversion, or one killed part-way, leaves nothing behind, not even a
// partial file. Where the file system cannot make unnamed files, a hidden
// partial file beside the target takes its place (a kill can then leave
// that one behind). Without permission to overwrite, the name is taken only
// if it is free, even when the target appeared while the conversion ran.
#ifndef XWD_HOST_OUTPUT_FILE_H
#define XWD_HOST_OUTPUT_FILE_H

#include <cstdio>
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

    // The name the conversion writes to (opened, truncated and written by
    // name, as the filter and the writers do).
    const std::string& partialPath() const { return partial_; }
    // The output opened for writing as a stream, for writers that report
    // failures under the target's name rather than the partial one.
    std::FILE* openStream() const;
    // Whether the output has no name until committed.
    bool unnamed() const { return descriptor_ >= 0; }
    // Gives the finished output the target's name.
    void commit();

  private:
    void linkInto(const std::string& name);
    void commitUnnamed();
    void commitPartial();

    std::string target_;
    std::string partial_;
    int descriptor_ = -1; // the unnamed file, or -1 for a partial file
    bool overwrite_;
    bool committed_ = false;
};

} // namespace xwdhost

#endif // XWD_HOST_OUTPUT_FILE_H
