// The PNG writer: every kind it writes, at the sizes that meet the edges
// of its strips, read back by libpng to the exact pixels, accepted by
// pngcheck, and the same bytes whether one thread or many compress it.
// Failures of the sink, at once or part-way, are reported and leave the
// writer in order.
#include "libpng_oracle.h"
#include "temp_folder.h"

#include "formats/byte_sink.h"
#include "formats/png_layout.h"
#include "formats/png_strips.h"
#include "formats/png_writer.h"
#include "image/pixels.h"
#include "threads/worker_pool.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

using xwdhost::Colour;
using xwdhost::ImageFormat;

struct WriteKind {
    const char* name;
    int hostBits;
    bool greyPalette; // indexed rows whose palette is the grey ramp
    int colourType;   // what the file must say
    int bitDepth;
};

const WriteKind kKinds[] = {
    {"palette1", 1, false, 3, 1}, {"palette2", 2, false, 3, 2}, {"palette4", 4, false, 3, 4},
    {"palette8", 8, false, 3, 8}, {"palette6", 6, false, 3, 8}, {"grey1", 1, true, 0, 1},
    {"grey2", 2, true, 0, 2},     {"grey4", 4, true, 0, 4},     {"grey8", 8, true, 0, 8},
    {"rgb16", 16, false, 2, 8},   {"rgb24", 24, false, 2, 8},   {"rgb32", 32, false, 2, 8},
};

// A picture with flat runs, gradients and noise, so that every filter is
// the best for some row.
uint32_t pixelAt(uint32_t x, uint32_t y) {
    if ((y / 7) % 3 == 0) {
        return ((x / 16) * 0x1F3A5Bu) ^ (y * 0x010101u);
    }
    uint32_t hash = x * 0x9E3779B1u ^ (y + 1) * 0x85EBCA77u;
    hash ^= hash >> 15;
    return (y % 3 == 1) ? (x * 0x030201u + y) : hash;
}

ImageFormat formatFor(const WriteKind& kind, uint32_t width, uint32_t height) {
    ImageFormat format{width, height, kind.hostBits, {}};
    if (xwdhost::isIndexed(kind.hostBits)) {
        if (kind.greyPalette) {
            format.palette = xwdhost::greyRamp(kind.hostBits);
        } else {
            for (uint32_t i = 0; i < (1u << kind.hostBits); ++i) {
                const uint32_t colour = pixelAt(i, 3 * i + 1);
                format.palette.push_back({static_cast<uint8_t>(colour >> 16),
                                          static_cast<uint8_t>(colour >> 8),
                                          static_cast<uint8_t>(colour)});
            }
        }
    }
    return format;
}

std::vector<uint8_t> hostRow(const ImageFormat& format, uint32_t y) {
    std::vector<uint8_t> row(xwdhost::paddedRowBytes(format.width, format.bitsPerPixel), 0);
    const int bits = format.bitsPerPixel;
    if (xwdhost::isIndexed(bits)) {
        std::vector<uint8_t> values(format.width);
        for (uint32_t x = 0; x < format.width; ++x) {
            values[x] = static_cast<uint8_t>(pixelAt(x, y) & ((1u << bits) - 1u));
        }
        xwdhost::packValues(values.data(), format.width, bits, row.data());
        return row;
    }
    for (uint32_t x = 0; x < format.width; ++x) {
        const uint32_t colour = pixelAt(x, y);
        if (bits == 16) {
            const auto word = static_cast<uint16_t>(colour);
            row[size_t{2} * x] = static_cast<uint8_t>(word);
            row[size_t{2} * x + 1] = static_cast<uint8_t>(word >> 8);
        } else {
            const size_t step = bits / 8;
            row[step * x] = static_cast<uint8_t>(colour);
            row[step * x + 1] = static_cast<uint8_t>(colour >> 8);
            row[step * x + 2] = static_cast<uint8_t>(colour >> 16);
            if (bits == 32) {
                row[step * x + 3] = static_cast<uint8_t>(x); // not a channel: dropped
            }
        }
    }
    return row;
}

// The RGB the host means by its rows.
std::vector<uint8_t> expectedRgb(const ImageFormat& format) {
    std::vector<uint8_t> rgb;
    std::vector<Colour> colours(format.width);
    for (uint32_t y = 0; y < format.height; ++y) {
        xwdhost::decodeColours(hostRow(format, y).data(), format, colours.data());
        for (const Colour& colour : colours) {
            rgb.insert(rgb.end(), {colour.red, colour.green, colour.blue});
        }
    }
    return rgb;
}

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

void writePng(const std::string& path, const ImageFormat& format, xwdhost::WorkerPool* pool) {
    xwdhost::FileByteSink sink(path);
    xwdhost::PngWriter writer(sink, pool);
    writer.begin(format);
    for (uint32_t y = 0; y < format.height; ++y) {
        writer.writeRow(hostRow(format, y).data());
    }
    writer.finish();
    sink.close();
}

// The sizes that meet the strips: one pixel, one row, one column taller
// than a strip, heights around one and two strips, the widest row.
std::vector<std::pair<uint32_t, uint32_t>> sizesFor(const WriteKind& kind) {
    const auto stripRows = [&kind](uint32_t width) {
        return xwdhost::pngStripRows(xwdhost::pngLayoutFor(formatFor(kind, width, 1)).rowBytes);
    };
    const uint32_t strip = stripRows(100);
    return {{1, 1},       {300, 1},         {1, stripRows(1) + 1}, {100, strip - 1},
            {100, strip}, {100, strip + 1}, {100, 2 * strip + 1},  {65535, 3}};
}

class PngWriteKinds : public testing::TestWithParam<WriteKind> {};

TEST_P(PngWriteKinds, ReadBackExactlyAndTheSameOnAnyThreadCount) {
    const WriteKind& kind = GetParam();
    xwdtest::TempFolder folder("png_write");
    xwdhost::WorkerPool pool(6);
    for (const auto& [width, height] : sizesFor(kind)) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        const ImageFormat format = formatFor(kind, width, height);
        const std::string alone = folder.path() + "/alone.png";
        const std::string shared = folder.path() + "/shared.png";
        writePng(alone, format, nullptr);
        writePng(shared, format, &pool);
        EXPECT_EQ(readFile(alone), readFile(shared));

        std::string error;
        const pngtest::RgbRows read = pngtest::readWithLibpng(alone, error);
        ASSERT_TRUE(error.empty()) << error;
        EXPECT_EQ(read.kind.colourType, kind.colourType);
        EXPECT_EQ(read.kind.bitDepth, kind.bitDepth);
        EXPECT_EQ(read.width, width);
        EXPECT_EQ(read.height, height);
        EXPECT_TRUE(read.rgb == expectedRgb(format));
        EXPECT_TRUE(pngtest::pngcheckAccepts(alone));
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, PngWriteKinds, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<WriteKind>& info) {
                             return std::string(info.param.name);
                         });

// Takes `room` bytes, then fails as a full disk would.
class FillingSink : public xwdhost::ByteSink {
  public:
    explicit FillingSink(size_t room) : room_(room) {}
    void write(const uint8_t*, size_t size) override {
        if (size > room_) {
            throw std::runtime_error("cannot write out.png: No space left on device");
        }
        room_ -= size;
    }
    void close() override {}

  private:
    size_t room_;
};

void writeAll(xwdhost::ByteSink& sink, xwdhost::WorkerPool* pool, const ImageFormat& format) {
    xwdhost::PngWriter writer(sink, pool);
    writer.begin(format);
    for (uint32_t y = 0; y < format.height; ++y) {
        writer.writeRow(hostRow(format, y).data());
    }
    writer.finish();
}

TEST(PngWrite, AFullDiskIsReportedAtTheFirstWrite) {
    xwdhost::FileByteSink sink("/dev/full");
    const ImageFormat format = formatFor(kKinds[10], 64, 64);
    try {
        writeAll(sink, nullptr, format);
        FAIL() << "the write to /dev/full succeeded";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "cannot write /dev/full: No space left on device");
    }
}

TEST(Threads, AWriteFailingPartWayStopsTheWriterWithStripsInFlight) {
    // Noise compresses to about its own size: many strips, most in flight
    // when the sink gives up.
    const ImageFormat format = formatFor(kKinds[10], 2000, 2000);
    xwdhost::WorkerPool pool(4);
    for (const size_t room : {size_t{100}, size_t{300000}, size_t{3000000}}) {
        FillingSink sink(room);
        EXPECT_THROW(writeAll(sink, &pool, format), std::runtime_error) << room;
    }
}

TEST(PngWrite, AnEmptyImageIsRefused) {
    FillingSink sink(1000);
    xwdhost::PngWriter writer(sink, nullptr);
    EXPECT_THROW(writer.begin(ImageFormat{0, 5, 24, {}}), std::runtime_error);
}

} // namespace
