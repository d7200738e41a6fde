// bench_files.h: the benchmark images as files on disk.
//
// The loads read real files through the real kernel, so each image is
// written once into a temporary folder and left in the page cache (it was
// just written, and every run reads it again); the folder goes when the
// program ends.
#ifndef XWD_BENCH_BENCH_FILES_H
#define XWD_BENCH_BENCH_FILES_H

#include "bench_images.h"

#include <map>
#include <string>

namespace xwdbench {

struct BenchFile {
    std::string path;
    xwdtest::Bytes bytes; // the file's contents, the source of the memcpy beside it
};

// The file of `kind`, composed and written on first use.
const BenchFile& benchFile(ImageKind kind);

// A fresh path in the temporary folder, for files the benchmarks write.
std::string benchOutputPath(const std::string& name);

} // namespace xwdbench

#endif // XWD_BENCH_BENCH_FILES_H
