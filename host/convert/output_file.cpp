#include "convert/output_file.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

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

} // namespace

OutputFile::OutputFile(std::string target, bool overwrite)
    : target_(std::move(target)), partial_(partialNameFor(target_)), overwrite_(overwrite) {
    std::error_code error;
    if (!overwrite_ && std::filesystem::exists(target_, error)) {
        throw OutputExistsError(existsMessage(target_));
    }
}

OutputFile::~OutputFile() {
    if (!committed_) {
        std::remove(partial_.c_str());
    }
}

void OutputFile::commit() {
    if (overwrite_) {
        if (std::rename(partial_.c_str(), target_.c_str()) != 0) {
            throw std::runtime_error("cannot move the result to " + target_ + ": " +
                                     std::strerror(errno));
        }
        committed_ = true;
        return;
    }
    // A hard link is created only if the name is free, in one step.
    if (link(partial_.c_str(), target_.c_str()) != 0) {
        if (errno == EEXIST) {
            throw OutputExistsError(existsMessage(target_));
        }
        throw std::runtime_error("cannot create " + target_ + ": " + std::strerror(errno));
    }
    std::remove(partial_.c_str());
    committed_ = true;
}

} // namespace xwdhost
