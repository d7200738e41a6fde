// file_types.h: the image files the host reads and writes, told apart by
// their first bytes when reading and by the extension when writing.
#ifndef XWD_HOST_FILE_TYPES_H
#define XWD_HOST_FILE_TYPES_H

#include "image/image.h"
#include "threads/worker_pool.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace xwdhost {

enum class FileType { Xwd, Png, Pbm, Pgm, Ppm, Pam };

// By the extension (.xwd .png .pbm .pgm .ppm .pam, any case).
std::optional<FileType> fileTypeOfName(const std::string& path);

// By an extension without its dot ("png", "PPM"), as --to names a type.
std::optional<FileType> fileTypeOfExtension(const std::string& extension);

// The extension without its dot, for output names.
const char* extensionOf(FileType type);

// What the file holds, from its first bytes: PNG by its signature, the
// anymaps by P1..P7, and anything else is left to the XWD filter to judge.
FileType fileTypeOfContents(const std::string& path);

// The same judgement on the first `count` bytes of a file; it needs at
// most kTypeSignatureBytes.
constexpr size_t kTypeSignatureBytes = 8;
FileType fileTypeOfStart(const uint8_t* start, size_t count);

// A reader for a PNG or anymap file, a writer for any type but XWD. With
// `overlap` a PNG reader inflates on a thread of its own; a PNG writer
// compresses on `pool` when it is given one.
std::unique_ptr<RowSource> openImageSource(FileType type, const std::string& path,
                                           bool overlap = false);
std::unique_ptr<RowSink> createImageSink(FileType type, const std::string& path,
                                         WorkerPool* pool = nullptr);
// A writer into an open stream, which it closes when done (standard
// output: a duplicate of it); `name` names the stream in messages.
std::unique_ptr<RowSink> createImageSink(FileType type, std::FILE* stream, const std::string& name,
                                         WorkerPool* pool = nullptr);

} // namespace xwdhost

#endif // XWD_HOST_FILE_TYPES_H
