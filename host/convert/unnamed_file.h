// unnamed_file.h: files with no name in any folder, which the system
// removes when the last descriptor closes, however the process ends.
//
// A conversion spools standard input into one, and writes its output into
// one in the target folder that is given its name only once complete. The
// filter and the image readers and writers open files by name, so each
// such file is reached through the name of its descriptor in /proc.
#ifndef XWD_HOST_UNNAMED_FILE_H
#define XWD_HOST_UNNAMED_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace xwdhost {

// A new unnamed file in `folder`, open for reading and writing, or -1 (with
// errno) where the file system or the system cannot make one.
int openUnnamedFile(const std::string& folder);

// The name under which this process opens `descriptor` again, and whether
// such names work here (/proc is mounted).
std::string descriptorPath(int descriptor);
bool descriptorPathsWork();

// A scratch file that lives only as long as this object: an unnamed file
// in the temporary folder, or where there is none, a named one removed at
// once. Nothing is left behind if the process is killed.
class ScratchFile {
  public:
    // `purpose` names the file in messages ("standard input").
    explicit ScratchFile(std::string purpose);
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    int descriptor() const { return descriptor_; }
    // A name that opens this file (descriptorPath).
    std::string path() const { return descriptorPath(descriptor_); }

    // Writes `count` bytes at `offset`; throws with a message that says
    // what ran out (the disk, a size limit) on the first short write.
    void writeAt(const uint8_t* bytes, size_t count, uint64_t offset);
    // Reads exactly `count` bytes at `offset`, or throws.
    void readAt(uint8_t* bytes, size_t count, uint64_t offset) const;

    // Throws unless the folder's file system has room for `bytes` more.
    void requireRoom(uint64_t bytes) const;

  private:
    std::string purpose_;
    std::string folder_;
    int descriptor_ = -1;
};

} // namespace xwdhost

#endif // XWD_HOST_UNNAMED_FILE_H
