/*
 * Maps file names and leading bytes to a file type, and a file type to the object that reads or
 * writes it. One table serves the lookups by extension in both directions; contents are judged
 * separately, by signature. The factories then pick the PNG or the anymap class, and refuse XWD
 * with std::invalid_argument because that format goes through the filter.
 */
#include "formats/file_types.h"

#include "formats/png_chunks.h"
#include "formats/png_reader.h"
#include "formats/png_writer.h"
#include "formats/pnm_reader.h"
#include "formats/pnm_writer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace xwdhost {

namespace {

struct TypeName {
    FileType type;
    const char* extension;
};

// Extensions stand here in lower case and without a dot; the lookups lower the caller's text
// before comparing, so an upper-case entry would never match.
constexpr std::array<TypeName, 6> kTypeNames{{{FileType::Xwd, "xwd"},
                                              {FileType::Png, "png"},
                                              {FileType::Pbm, "pbm"},
                                              {FileType::Pgm, "pgm"},
                                              {FileType::Ppm, "ppm"},
                                              {FileType::Pam, "pam"}}};

std::string lowerCase(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 127 can be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

std::optional<FileType> fileTypeOfName(const std::string& path) {
    // extension() keeps the dot, hence the "." added below: "a/shot.PNG" gives ".png" and matches
    // Png. A name without an extension gives an empty string and ends at nullopt.
    const std::string extension = lowerCase(std::filesystem::path(path).extension().string());
    for (const TypeName& entry : kTypeNames) {
        if (extension == std::string(".") + entry.extension) {
            return entry.type;
        }
    }
    return std::nullopt;
}

const char* extensionOf(FileType type) {
    for (const TypeName& entry : kTypeNames) {
        if (entry.type == type) {
            return entry.extension;
        }
    }
    return "";
}

FileType fileTypeOfStart(const uint8_t* start, size_t count) {
    // The length is tested first, so a short start is never read past `count`.
    if (count >= kPngSignature.size() &&
        std::equal(kPngSignature.begin(), kPngSignature.end(), start)) {
        return FileType::Png;
    }
    if (count >= 2 && start[0] == 'P' && start[1] >= '1' && start[1] <= '7') {
        // P1 to P6 all answer Ppm, whichever anymap they are: openImageSource gives the whole
        // family the same reader. "P8" fails the range above and falls through to Xwd.
        return start[1] == '7' ? FileType::Pam : FileType::Ppm;
    }
    return FileType::Xwd;
}

FileType fileTypeOfContents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::array<uint8_t, kTypeSignatureBytes> start{};
    file.read(reinterpret_cast<char*>(start.data()), start.size());
    // gcount() is what was really read, so a file shorter than the signature is judged on its own
    // bytes. One that is empty or cannot be opened counts 0 and comes out as Xwd.
    return fileTypeOfStart(start.data(), static_cast<size_t>(file.gcount()));
}

std::optional<FileType> fileTypeOfExtension(const std::string& extension) {
    for (const TypeName& entry : kTypeNames) {
        if (lowerCase(extension) == entry.extension) {
            return entry.type;
        }
    }
    return std::nullopt;
}

// `overlap` reaches the PNG reader alone; anymaps ignore it.
std::unique_ptr<RowSource> openImageSource(FileType type, const std::string& path, bool overlap) {
    switch (type) {
    case FileType::Png:
        return std::make_unique<PngReader>(path, overlap);
    case FileType::Pbm:
    case FileType::Pgm:
    case FileType::Ppm:
    case FileType::Pam:
        return std::make_unique<PnmReader>(path);
    case FileType::Xwd:
        break;
    }
    throw std::invalid_argument("XWD files are read through the filter");
}

namespace {

PnmKind anymapKind(FileType type) {
    switch (type) {
    case FileType::Pbm:
        return PnmKind::Bitmap;
    case FileType::Pgm:
        return PnmKind::Greymap;
    case FileType::Pam:
        return PnmKind::ArbitraryMap;
    // Ppm lands here; createImageSink has dealt with Xwd and Png before it asks.
    default:
        return PnmKind::Pixmap;
    }
}

} // namespace

std::unique_ptr<RowSink> createImageSink(FileType type, const std::string& path, WorkerPool* pool) {
    // Refused before a writer is made, so nothing has been done at `path` yet.
    if (type == FileType::Xwd) {
        throw std::invalid_argument("XWD files are written through the filter");
    }
    if (type == FileType::Png) {
        return std::make_unique<PngFileWriter>(path, pool);
    }
    return std::make_unique<PnmWriter>(path, anymapKind(type));
}

std::unique_ptr<RowSink> createImageSink(FileType type, std::FILE* stream, const std::string& name,
                                         WorkerPool* pool) {
    if (type == FileType::Xwd) {
        throw std::invalid_argument("XWD files are written through the filter");
    }
    if (type == FileType::Png) {
        // The PNG writer takes a sink, so the stream is wrapped in one that closes it; the anymap
        // writer is handed the stream itself.
        return std::make_unique<PngFileWriter>(std::make_unique<StreamByteSink>(stream, name),
                                               pool);
    }
    return std::make_unique<PnmWriter>(stream, name, anymapKind(type));
}

} // namespace xwdhost
