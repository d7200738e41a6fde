/*
 * Makes files that no folder lists and moves bytes in and out of them at given offsets. The
 * ScratchFile constructor settles the folder, insists that descriptor names work in /proc, then
 * tries openUnnamedFile and falls back to a file created and unlinked at once. The object then
 * owns one descriptor until its destructor closes it, and reads and writes carry their own
 * offsets, so no shared file position matters.
 */
#include "convert/unnamed_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace xwdhost {

namespace {

std::string temporaryFolder() {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    // The lookup fails, for instance, when TMPDIR names something that is not a folder; /tmp then
    // stands in.
    return error ? std::string("/tmp") : folder.string();
}

// A named scratch file removed at once, for file systems without unnamed
// files: the descriptor keeps it alive, no folder shows it.
int openRemovedFile(const std::string& folder) {
    std::string pattern = (std::filesystem::path(folder) / ".xwdconv-XXXXXX").string();
    // mkostemp writes the chosen name over the six X's, so it needs a writable, null-terminated
    // copy, which unlink then reads.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int descriptor = mkostemp(name.data(), O_CLOEXEC);
    if (descriptor >= 0) {
        unlink(name.data());
    }
    return descriptor;
}

} // namespace

int openUnnamedFile(const std::string& folder) {
#ifdef O_TMPFILE
    int descriptor;
    do {
        // An empty folder means the current one. Without O_EXCL the file can still be given a name
        // later by linkat.
        descriptor =
            open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
#else
    (void)folder;
    errno = EOPNOTSUPP;
    return -1;
#endif
}

std::string descriptorPath(int descriptor) {
    return "/proc/self/fd/" + std::to_string(descriptor);
}

bool descriptorPathsWork() {
    return access("/proc/self/fd", X_OK) == 0;
}

ScratchFile::ScratchFile(std::string purpose)
    : purpose_(std::move(purpose)), folder_(temporaryFolder()) {
    if (!descriptorPathsWork()) {
        throw std::runtime_error(purpose_ + " needs /proc, which is not mounted");
    }
    descriptor_ = openUnnamedFile(folder_);
    if (descriptor_ < 0) {
        descriptor_ = openRemovedFile(folder_);
    }
    if (descriptor_ < 0) {
        throw std::runtime_error("cannot make a scratch file for " + purpose_ + " in " + folder_ +
                                 ": " + std::strerror(errno));
    }
}

ScratchFile::~ScratchFile() {
    close(descriptor_);
}

void ScratchFile::writeAt(const uint8_t* bytes, size_t count, uint64_t offset) {
    size_t done = 0;
    while (done < count) {
        // A call may move fewer bytes than asked: for 10 bytes at offset 100, a first move of 4
        // leaves 6 to write at 104.
        const ssize_t moved =
            pwrite(descriptor_, bytes + done, count - done, static_cast<off_t>(offset + done));
        if (moved < 0 && errno == EINTR) {
            continue;
        }
        if (moved <= 0) {
            // A move of 0 bytes sets no errno, so it is reported as a full disk; errno is saved
            // before building the message can change it.
            const int reason = moved < 0 ? errno : ENOSPC;
            throw std::runtime_error("cannot keep " + purpose_ + " in " + folder_ + " past byte " +
                                     std::to_string(offset + done) + ": " + std::strerror(reason));
        }
        done += static_cast<size_t>(moved);
    }
}

void ScratchFile::readAt(uint8_t* bytes, size_t count, uint64_t offset) const {
    size_t done = 0;
    while (done < count) {
        const ssize_t moved =
            pread(descriptor_, bytes + done, count - done, static_cast<off_t>(offset + done));
        if (moved < 0 && errno == EINTR) {
            continue;
        }
        if (moved <= 0) {
            throw std::runtime_error("cannot read back the scratch copy of " + purpose_ + ": " +
                                     (moved < 0 ? std::strerror(errno) : "it is short"));
        }
        done += static_cast<size_t>(moved);
    }
}

void ScratchFile::requireRoom(uint64_t bytes) const {
    struct statvfs space {};
    if (fstatvfs(descriptor_, &space) != 0) {
        return; // no figure to judge by: the first failed write will tell
    }
    // f_bavail counts free blocks of f_frsize bytes open to unprivileged users: 1000 blocks of
    // 4096 give 4096000, and a request for exactly that passes.
    const uint64_t free = static_cast<uint64_t>(space.f_bavail) * space.f_frsize;
    if (bytes > free) {
        throw std::runtime_error("the input announces " + std::to_string(bytes) +
                                 " bytes, more than the " + std::to_string(free) + " free in " +
                                 folder_ + " to keep it in");
    }
}

} // namespace xwdhost
