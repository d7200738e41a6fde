#include "formats/file_types.h"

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

constexpr std::array<TypeName, 6> kTypeNames{{{FileType::Xwd, "xwd"},
                                              {FileType::Png, "png"},
                                              {FileType::Pbm, "pbm"},
                                              {FileType::Pgm, "pgm"},
                                              {FileType::Ppm, "ppm"},
                                              {FileType::Pam, "pam"}}};

constexpr std::array<uint8_t, 8> kPngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

std::optional<FileType> fileTypeOfName(const std::string& path) {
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

FileType fileTypeOfContents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::array<uint8_t, 8> start{};
    file.read(reinterpret_cast<char*>(start.data()), start.size());
    const auto got = static_cast<size_t>(file.gcount());
    if (got == start.size() && start == kPngSignature) {
        return FileType::Png;
    }
    if (got >= 2 && start[0] == 'P' && start[1] >= '1' && start[1] <= '7') {
        return start[1] == '7' ? FileType::Pam : FileType::Ppm;
    }
    return FileType::Xwd;
}

std::unique_ptr<RowSource> openImageSource(FileType type, const std::string& path) {
    switch (type) {
    case FileType::Png:
        return std::make_unique<PngReader>(path);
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

std::unique_ptr<RowSink> createImageSink(FileType type, const std::string& path) {
    switch (type) {
    case FileType::Png:
        return std::make_unique<PngWriter>(path);
    case FileType::Pbm:
        return std::make_unique<PnmWriter>(path, PnmKind::Bitmap);
    case FileType::Pgm:
        return std::make_unique<PnmWriter>(path, PnmKind::Greymap);
    case FileType::Ppm:
        return std::make_unique<PnmWriter>(path, PnmKind::Pixmap);
    case FileType::Pam:
        return std::make_unique<PnmWriter>(path, PnmKind::ArbitraryMap);
    case FileType::Xwd:
        break;
    }
    throw std::invalid_argument("XWD files are written through the filter");
}

} // namespace xwdhost
