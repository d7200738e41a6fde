// The PNG reader: every kind of PNG, filtered every way libpng filters,
// interlaced or not, read to the same pixels libpng reads, inflating on
// this thread or ahead on another; damaged files are refused with a
// reason.
#include "libpng_oracle.h"
#include "temp_folder.h"

#include "formats/png_chunks.h"
#include "formats/png_reader.h"
#include "image/pixels.h"
#include "image/row_pipeline.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

struct ReadKind {
    const char* name;
    int colourType;
    int bitDepth;
};

const ReadKind kKinds[] = {
    {"grey1", 0, 1},    {"grey2", 0, 2},      {"grey4", 0, 4},        {"grey8", 0, 8},
    {"grey16", 0, 16},  {"greyAlpha8", 4, 8}, {"greyAlpha16", 4, 16}, {"rgb8", 2, 8},
    {"rgb16", 2, 16},   {"rgba8", 6, 8},      {"rgba16", 6, 16},      {"palette1", 3, 1},
    {"palette2", 3, 2}, {"palette4", 3, 4},   {"palette8", 3, 8},
};

int channelsOf(int colourType) {
    return colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
}

// PNG rows of the kind: smooth areas and noise, so libpng's filter choice
// varies from row to row. Palette indices stay inside the palette.
std::vector<std::vector<uint8_t>> pngRows(const ReadKind& kind, uint32_t width, uint32_t height,
                                          size_t paletteSize) {
    const size_t bits = size_t{static_cast<unsigned>(channelsOf(kind.colourType))} *
                        static_cast<unsigned>(kind.bitDepth);
    const size_t rowBytes = (width * bits + 7) / 8;
    std::vector<std::vector<uint8_t>> rows(height, std::vector<uint8_t>(rowBytes));
    for (uint32_t y = 0; y < height; ++y) {
        for (size_t i = 0; i < rowBytes; ++i) {
            uint32_t hash = static_cast<uint32_t>(i) * 0x9E3779B1u ^ (y + 7) * 0x85EBCA77u;
            hash ^= hash >> 13;
            const uint8_t smooth = static_cast<uint8_t>(i / 5 + y);
            rows[y][i] = static_cast<uint8_t>((y / 3) % 2 == 0 ? smooth : hash);
        }
        if (kind.colourType == 3) {
            for (uint32_t x = 0; x < width; ++x) {
                // Rewrite each index inside the palette.
                const unsigned depth = static_cast<unsigned>(kind.bitDepth);
                const size_t bit = size_t{x} * depth;
                const unsigned shift = 8 - depth - bit % 8;
                uint8_t& byte = rows[y][bit / 8];
                const unsigned index = ((byte >> shift) & ((1u << depth) - 1u)) % paletteSize;
                byte = static_cast<uint8_t>((byte & ~(((1u << depth) - 1u) << shift)) |
                                            (index << shift));
            }
        }
    }
    return rows;
}

std::vector<uint8_t> paletteOf(size_t entries) {
    std::vector<uint8_t> palette;
    for (size_t i = 0; i < entries; ++i) {
        palette.insert(palette.end(), {static_cast<uint8_t>(i * 37), static_cast<uint8_t>(255 - i),
                                       static_cast<uint8_t>(i * i)});
    }
    return palette;
}

// Every row through the host's reader, as RGB.
std::vector<uint8_t> readWithHost(xwdhost::PngReader& reader) {
    const xwdhost::ImageFormat& format = reader.format();
    std::vector<uint8_t> row(xwdhost::paddedRowBytes(format.width, format.bitsPerPixel));
    std::vector<xwdhost::Colour> colours(format.width);
    std::vector<uint8_t> rgb;
    for (uint32_t y = 0; y < format.height; ++y) {
        reader.readRow(row.data());
        xwdhost::decodeColours(row.data(), format, colours.data());
        for (const xwdhost::Colour& colour : colours) {
            rgb.insert(rgb.end(), {colour.red, colour.green, colour.blue});
        }
    }
    return rgb;
}

class PngReadKinds : public testing::TestWithParam<ReadKind> {};

TEST_P(PngReadKinds, ReadsWhatLibpngReads) {
    const ReadKind& kind = GetParam();
    xwdtest::TempFolder folder("png_read");
    // A palette shorter than the depth allows, as files often have.
    const size_t paletteSize = kind.colourType == 3 ? (size_t{1} << kind.bitDepth) - 1 + 1 / 2 : 0;
    const std::pair<uint32_t, uint32_t> sizes[] = {{1, 1}, {37, 5}, {1, 9}, {513, 300}};
    for (const bool interlaced : {false, true}) {
        for (const auto& [width, height] : sizes) {
            SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height) +
                         (interlaced ? " interlaced" : ""));
            const std::string path = folder.path() + "/in.png";
            const pngtest::PngKind pngKind{kind.colourType, kind.bitDepth, interlaced};
            ASSERT_TRUE(pngtest::writeWithLibpng(
                path, width, height, pngKind,
                pngRows(kind, width, height, std::max<size_t>(paletteSize, 1)),
                paletteOf(paletteSize)));
            std::string error;
            const pngtest::RgbRows expected = pngtest::readWithLibpng(path, error);
            ASSERT_TRUE(error.empty()) << error;
            for (const bool ahead : {false, true}) {
                xwdhost::PngReader reader(path, ahead);
                EXPECT_EQ(reader.format().width, width);
                EXPECT_EQ(reader.format().height, height);
                EXPECT_TRUE(readWithHost(reader) == expected.rgb) << (ahead ? "ahead" : "inline");
                reader.restart();
                EXPECT_TRUE(readWithHost(reader) == expected.rgb) << "after restart";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, PngReadKinds, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<ReadKind>& info) {
                             return std::string(info.param.name);
                         });

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The message of the first failure reading every row, or "" if none.
std::string failureReading(const std::string& path, bool ahead) {
    try {
        xwdhost::PngReader reader(path, ahead);
        readWithHost(reader);
        return "";
    } catch (const std::runtime_error& error) {
        return error.what();
    }
}

// A grey picture of flat rows, unfiltered, deflated by zlib at `level` into
// one IDAT chunk.
std::string flatGreyPng(uint32_t width, uint32_t height, int level) {
    std::vector<uint8_t> filtered;
    for (uint32_t y = 0; y < height; ++y) {
        filtered.push_back(0);
        filtered.insert(filtered.end(), width, 7);
    }
    uLongf size = compressBound(static_cast<uLong>(filtered.size()));
    std::vector<uint8_t> deflated(size);
    compress2(deflated.data(), &size, filtered.data(), static_cast<uLong>(filtered.size()), level);
    deflated.resize(size);
    std::vector<uint8_t> file(xwdhost::kPngSignature.begin(), xwdhost::kPngSignature.end());
    xwdhost::appendHeaderChunk(file, width, height, 8, 0);
    xwdhost::appendChunk(file, "IDAT", deflated.data(), deflated.size());
    xwdhost::appendChunk(file, "IEND", nullptr, 0);
    return std::string(file.begin(), file.end());
}

TEST(PngRead, ImageDataInflatingPastTheBufferIsReadToTheEnd) {
    // A flat picture is a few bytes of compressed data that inflate to
    // more than the reader's 256 KiB unit. The inflater may take in the
    // last bytes while it still holds output it had no room for, and must
    // be asked again before anything more is fed to it. Rows of 1023
    // bytes and a filter byte: 256 fill the unit exactly, 257 end the
    // data just past it (the case that once stopped a row short).
    xwdtest::TempFolder folder("png_flat");
    const std::string path = folder.path() + "/flat.png";
    for (const uint32_t height : {256u, 257u, 258u, 300u, 513u}) {
        writeFile(path, flatGreyPng(1023, height, 6));
        std::string error;
        const pngtest::RgbRows expected = pngtest::readWithLibpng(path, error);
        ASSERT_TRUE(error.empty()) << error;
        for (const bool ahead : {false, true}) {
            EXPECT_EQ(failureReading(path, ahead), "") << height << (ahead ? " ahead" : "");
        }
    }
}

TEST(PngRead, DamagedFilesAreRefusedWithAReason) {
    xwdtest::TempFolder folder("png_damaged");
    const std::string good = folder.path() + "/good.png";
    const ReadKind rgb{"rgb8", 2, 8};
    ASSERT_TRUE(pngtest::writeWithLibpng(good, 200, 100, {2, 8, false}, pngRows(rgb, 200, 100, 1)));
    const std::string bytes = readFile(good);
    const size_t idat = bytes.find("IDAT");
    ASSERT_NE(idat, std::string::npos);

    struct Damage {
        const char* what;
        std::string bytes;
        const char* message;
    };
    std::string flipped = bytes;
    flipped[idat + 40] = static_cast<char>(flipped[idat + 40] ^ 0x10);
    const auto length = static_cast<size_t>((static_cast<unsigned char>(bytes[idat - 2]) << 8) |
                                            static_cast<unsigned char>(bytes[idat - 1]));
    std::string badCrc = bytes;
    badCrc[idat + 4 + length] = static_cast<char>(badCrc[idat + 4 + length] ^ 1);
    std::string badHeader = bytes;
    badHeader[16 + 8] = 3; // bit depth 3
    const Damage damages[] = {
        {"cut in the image data", bytes.substr(0, idat + 200), "the PNG file is damaged at row"},
        {"a byte changed", flipped, "the PNG file is damaged at row"},
        {"a CRC changed", badCrc, "the CRC of chunk IDAT is wrong"},
        {"a bad header", badHeader, "not a readable PNG file"},
        {"only the signature", bytes.substr(0, 8), "not a readable PNG file"},
    };
    for (const Damage& damage : damages) {
        const std::string path = folder.path() + "/bad.png";
        writeFile(path, damage.bytes);
        for (const bool ahead : {false, true}) {
            const std::string message = failureReading(path, ahead);
            EXPECT_NE(message.find(damage.message), std::string::npos)
                << damage.what << ": " << message;
        }
    }
}

} // namespace

namespace {

// Keeps every row it is given; fails at row `failAt` if asked to.
class CollectingSink : public xwdhost::RowSink {
  public:
    explicit CollectingSink(uint32_t failAt = UINT32_MAX) : failAt_(failAt) {}
    void begin(const xwdhost::ImageFormat& format) override {
        rowBytes_ = xwdhost::paddedRowBytes(format.width, format.bitsPerPixel);
    }
    void writeRow(const uint8_t* row) override {
        if (rows_ == failAt_) {
            throw std::runtime_error("the sink is full");
        }
        ++rows_;
        bytes.insert(bytes.end(), row, row + rowBytes_);
    }
    void finish() override {}
    std::vector<uint8_t> bytes;

  private:
    uint32_t failAt_;
    uint32_t rows_ = 0;
    size_t rowBytes_ = 0;
};

TEST(Threads, RowsReadAheadAndWrittenBehindAreTheRowsReadInline) {
    xwdtest::TempFolder folder("png_threads");
    const std::string path = folder.path() + "/in.png";
    const ReadKind rgb{"rgb8", 2, 8};
    ASSERT_TRUE(pngtest::writeWithLibpng(path, 513, 300, {2, 8, false}, pngRows(rgb, 513, 300, 1)));
    xwdhost::PngReader inline_(path);
    CollectingSink expected;
    xwdhost::pumpRows(inline_, expected);

    // Inflating ahead, rows read ahead, restarted part-way as the colour
    // census does, then rows written behind.
    xwdhost::PngReader ahead(path, true);
    xwdhost::ReadAheadSource source(ahead);
    std::vector<uint8_t> row(xwdhost::paddedRowBytes(513, 24));
    for (int i = 0; i < 40; ++i) {
        source.readRow(row.data());
    }
    source.restart();
    CollectingSink collected;
    {
        xwdhost::WriteBehindSink behind(collected);
        xwdhost::pumpRows(source, behind);
    }
    EXPECT_TRUE(collected.bytes == expected.bytes);

    // A sink that fails is heard on the writing side.
    CollectingSink failing(100);
    xwdhost::WriteBehindSink behind(failing);
    source.restart();
    EXPECT_THROW(xwdhost::pumpRows(source, behind), std::runtime_error);
}

} // namespace
