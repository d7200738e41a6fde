/*
 * Composes an image on the first request for its kind, writes it out and caches path and bytes
 * together, so later requests for that kind only look it up. A folder that cannot be made or a
 * failed write ends the program with status 1, so callers get no error to check.
 */
#include "bench_files.h"

#include "temp_folder.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace xwdbench {

namespace {

const xwdtest::TempFolder& folder() {
    static const xwdtest::TempFolder temp("xwdbench");
    if (temp.path().empty()) {
        std::perror("xwd_bench: mkdtemp");
        std::exit(1);
    }
    return temp;
}

void writeFile(const std::string& path, const xwdtest::Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "xwd_bench: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

} // namespace

std::string benchOutputPath(const std::string& name) {
    return folder().path() + "/" + name;
}

const BenchFile& benchFile(ImageKind kind) {
    static std::map<ImageKind, BenchFile> files;
    auto found = files.find(kind);
    if (found != files.end()) {
        return found->second;
    }
    BenchFile file;
    for (const ImageCase& entry : imageCases()) {
        if (entry.kind == kind) {
            file.path = benchOutputPath(std::string(entry.name) + ".xwd");
        }
    }
    file.bytes = composeImage(kind);
    writeFile(file.path, file.bytes);
    // References into a std::map stay valid when other kinds are added, so callers may hold the
    // result while the cache grows.
    return files.emplace(kind, std::move(file)).first->second;
}

} // namespace xwdbench
