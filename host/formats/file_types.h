// file_types.h: the image files the host reads and writes, told apart by
// their first bytes when reading and by the extension when writing.
#ifndef XWD_HOST_FILE_TYPES_H
#define XWD_HOST_FILE_TYPES_H

#include "image/image.h"

#include <memory>
#include <optional>
#include <string>

namespace xwdhost {

enum class FileType { Xwd, Png, Pbm, Pgm, Ppm, Pam };

// By the extension (.xwd .png .pbm .pgm .ppm .pam, any case).
std::optional<FileType> fileTypeOfName(const std::string& path);

// The extension without its dot, for output names.
const char* extensionOf(FileType type);

// What the file holds, from its first bytes: PNG by its signature, the
// anymaps by P1..P7, and anything else is left to the XWD filter to judge.
FileType fileTypeOfContents(const std::string& path);

// A reader for a PNG or anymap file, a writer for any type but XWD.
std::unique_ptr<RowSource> openImageSource(FileType type, const std::string& path);
std::unique_ptr<RowSink> createImageSink(FileType type, const std::string& path);

} // namespace xwdhost

#endif // XWD_HOST_FILE_TYPES_H
