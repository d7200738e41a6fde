#include "convert/output_file.h"

#include "convert/unnamed_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace xwdhost {

namespace {

std::atomic<unsigned> partialCounter{0};

std::string partialNameFor(const std::string& target) {
    const std::filesystem::path path(target);
    const std::string name = "." + path.filename().string() + ".partial-" +
                             std::to_string(getpid()) + "-" + std::to_string(++partialCounter);
    return (path.parent_path() / name).string();
}

std::string existsMessage(const std::string& target) {
    return target + " already exists (use --force to replace it)";
}

std::string folderOf(const std::string& target) {
    const std::string folder = std::filesystem::path(target).parent_path().string();
    return folder.empty() ? "." : folder;
}

// The process's file-creation mask, without changing it (umask() would,
// for a moment, for every thread of a batch).
mode_t creationMask() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "Umask:") {
            std::string value;
            status >> value;
            return static_cast<mode_t>(std::stoul(value, nullptr, 8));
        }
        status.ignore(4096, '\n');
    }
    return 022;
}

// An unnamed file in the target's folder, or -1 where it cannot be made
// or could not be given a name afterwards.
int unnamedOutput(const std::string& target) {
    if (!descriptorPathsWork()) {
        return -1;
    }
    return openUnnamedFile(folderOf(target));
}

} // namespace

OutputFile::OutputFile(std::string target, bool overwrite)
    : target_(std::move(target)), descriptor_(unnamedOutput(target_)), overwrite_(overwrite) {
    partial_ = descriptor_ >= 0 ? descriptorPath(descriptor_) : partialNameFor(target_);
    std::error_code error;
    if (!overwrite_ && std::filesystem::exists(target_, error)) {
        if (descriptor_ >= 0) {
            close(descriptor_);
        }
        throw OutputExistsError(existsMessage(target_));
    }
}

std::FILE* OutputFile::openStream() const {
    std::FILE* stream = std::fopen(partial_.c_str(), "wb");
    if (stream == nullptr) {
        throw std::runtime_error("cannot create " + target_ + ": " + std::strerror(errno));
    }
    return stream;
}

OutputFile::~OutputFile() {
    if (descriptor_ >= 0) {
        close(descriptor_);
    } else if (!committed_) {
        std::remove(partial_.c_str());
    }
}

void OutputFile::commit() {
    if (descriptor_ >= 0) {
        commitUnnamed();
    } else {
        commitPartial();
    }
    committed_ = true;
}

// A hard link is created only if the name is free, in one step.
void OutputFile::linkInto(const std::string& name) {
    if (linkat(AT_FDCWD, partial_.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        if (errno == EEXIST) {
            throw OutputExistsError(existsMessage(name));
        }
        throw std::runtime_error("cannot create " + name + ": " + std::strerror(errno));
    }
}

void OutputFile::commitUnnamed() {
    // Made private to this process while it was written; the finished file
    // gets the permissions any new file gets.
    static const mode_t mask = creationMask();
    if (fchmod(descriptor_, 0666 & ~mask) != 0) {
        throw std::runtime_error("cannot set the permissions of " + target_ + ": " +
                                 std::strerror(errno));
    }
    if (!overwrite_) {
        linkInto(target_);
        return;
    }
    // A name cannot be linked over, so the file gets a hidden one first and
    // is then renamed over the target, which replaces it in one step.
    const std::string hidden = partialNameFor(target_);
    linkInto(hidden);
    if (std::rename(hidden.c_str(), target_.c_str()) != 0) {
        const int reason = errno;
        std::remove(hidden.c_str());
        throw std::runtime_error("cannot move the result to " + target_ + ": " +
                                 std::strerror(reason));
    }
}

void OutputFile::commitPartial() {
    if (overwrite_) {
        if (std::rename(partial_.c_str(), target_.c_str()) != 0) {
            throw std::runtime_error("cannot move the result to " + target_ + ": " +
                                     std::strerror(errno));
        }
        return;
    }
    linkInto(target_);
    std::remove(partial_.c_str());
}

} // namespace xwdhost
