// Decodes every file in the folders it is given, the way a host does, and
// prints a line per file of what the filter handed back: both statuses,
// the description fltInfo gave, and digests of the rows and the palette.
// Two builds that print the same lines decoded every file alike; the
// Windows build compares its lines with those of a Linux build, whose
// decoding the real-file tests check against libX11 pixel by pixel.
//
// usage: xwd_decode_digest FOLDER...
#include "load_harness.h"
#include "xwd_kernel.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A host stops a load it has no room for, as this one does after so many
// rows or bytes: a small file may claim rows by the billion.
constexpr uint64_t kMostRowsTaken = 1u << 16;
constexpr uint64_t kMostBytesTaken = uint64_t{64} << 20;
constexpr int32_t kHostStops = 0;

// FNV-1a, 64 bits: any changed byte changes the digest.
class Digest {
  public:
    void add(const uint8_t* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            value_ = (value_ ^ bytes[i]) * 0x100000001B3ull;
        }
    }
    void addWord(uint32_t word) {
        const uint8_t bytes[4] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                                  static_cast<uint8_t>(word >> 16),
                                  static_cast<uint8_t>(word >> 24)};
        add(bytes, sizeof bytes);
    }
    uint64_t value() const { return value_; }

  private:
    uint64_t value_ = 0xCBF29CE484222325ull;
};

struct Outcome {
    int32_t infoStatus = 0;
    FileInfo info{};
    int32_t loadStatus = 0;
    uint64_t rowBytes = 0; // of each row, as fltInfo says
    uint64_t rows = 0;
    Digest rowDigest;
    std::vector<uint8_t> paletteEntries;
};

int32_t digestRow(void* userData, BitmapHandle* bitmap, const uint8_t* row, uint32_t flags,
                  int32_t rowIndex, int32_t rowCount, uint32_t callbackWord) {
    (void)bitmap;
    (void)callbackWord;
    Outcome* outcome = static_cast<Outcome*>(userData);
    outcome->rowDigest.addWord(static_cast<uint32_t>(rowIndex));
    outcome->rowDigest.addWord(static_cast<uint32_t>(rowCount));
    outcome->rowDigest.addWord(flags);
    outcome->rowDigest.add(row, static_cast<size_t>(outcome->rowBytes));
    ++outcome->rows;
    const bool full =
        outcome->rows >= kMostRowsTaken || outcome->rows * outcome->rowBytes >= kMostBytesTaken;
    return full ? kHostStops : FLT_OK;
}

Outcome decode(const std::string& path) {
    Outcome outcome;
    outcome.infoStatus = xwdtest::infoOfPath(path, &outcome.info);
    if (outcome.infoStatus == FLT_OK && outcome.info.width > 0 && outcome.info.bitsPerPixel > 0) {
        outcome.rowBytes = xwdtest::hostRowBytes(static_cast<uint32_t>(outcome.info.width),
                                                 static_cast<uint32_t>(outcome.info.bitsPerPixel));
    }
    BitmapHandle bitmap{};
    LoadRequest request{};
    request.fileName = path.c_str();
    request.bitmap = &bitmap;
    request.rowCallback = digestRow;
    request.userData = &outcome;
    outcome.loadStatus = fltLoad(&request);
    if (bitmap.palette != 0) {
        outcome.paletteEntries = xwdtest::paletteEntriesOf(bitmap.palette);
        kernelReleasePalette(bitmap.palette);
    }
    return outcome;
}

void printDigest(const std::string& label, const Outcome& outcome) {
    const FileInfo& info = outcome.info;
    Digest palette;
    palette.add(outcome.paletteEntries.data(), outcome.paletteEntries.size());
    printf("%s info %" PRId32 " format %" PRId32 " %" PRId32 "x%" PRId32 "x%" PRId32
           " size %" PRIu32 " load %" PRId32 " rows %" PRIu64 " %016" PRIx64
           " palette %zu %016" PRIx64 "\n",
           label.c_str(), outcome.infoStatus, info.format, info.width, info.height,
           info.bitsPerPixel, info.imageSize, outcome.loadStatus, outcome.rows,
           outcome.rowDigest.value(), outcome.paletteEntries.size() / 4, palette.value());
}

// The files of a folder, hidden ones left out, in name order; false when
// the folder cannot be read.
bool filesOf(const fs::path& folder, std::vector<fs::path>* files) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) {
        return false;
    }
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && !name.empty() && name[0] != '.') {
            files->push_back(entry.path());
        }
    }
    std::sort(files->begin(), files->end());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s FOLDER...\n", argv[0]);
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        const fs::path folder(argv[i]);
        std::vector<fs::path> files;
        if (!filesOf(folder, &files)) {
            fprintf(stderr, "%s: cannot read the folder %s\n", argv[0], argv[i]);
            return 1;
        }
        for (const fs::path& file : files) {
            const std::string label = folder.filename().string() + "/" + file.filename().string();
            printDigest(label, decode(file.string()));
        }
    }
    return 0;
}
