// XWD to XWD streamed from the filter's load to its save writes the same
// bytes as loading the whole image into memory and saving it from there,
// for every real file at every depth and in both generations; and a large
// image quantised from rows as they come comes as close to its colours as
// when it is held.
#include "depth/depth_converters.h"
#include "image/memory_image.h"
#include "image/pixels.h"
#include "xwd/xwd_error.h"
#include "xwd/xwd_load.h"
#include "xwd/xwd_rows.h"
#include "xwd/xwd_save.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const xwdhost::FilterLibrary& filter() {
    static const xwdhost::FilterLibrary library(XWD_FILTER_PATH);
    return library;
}

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string scratchPath(const std::string& name) {
    return (fs::temp_directory_path() / ("xwd_rows_" + std::to_string(getpid()) + "_" + name))
        .string();
}

// What saving `source` writes, or the message the conversion failed with.
template <typename Source>
std::string saved(const std::string& input, const xwdhost::SaveOptions& options) {
    const std::string output = scratchPath("out.xwd");
    try {
        Source source(input);
        xwdhost::CensusCache census;
        xwdhost::saveXwd(filter(), source, census, output, options);
    } catch (const std::exception& error) {
        return std::string("failed: ") + error.what();
    }
    std::string bytes = readBytes(output);
    fs::remove(output);
    return bytes;
}

// Today's way before the rows streamed: the whole image loaded, then saved.
struct HeldImage : xwdhost::MemoryImage {
    explicit HeldImage(const std::string& input) { xwdhost::loadXwd(filter(), input, *this); }
};

struct StreamedImage : xwdhost::XwdRows {
    explicit StreamedImage(const std::string& input) : xwdhost::XwdRows(filter(), input) {}
};

// libimagequant's OpenMP threads wait for work by spinning, which on a
// busy machine makes hundreds of small quantisations take a minute rather
// than seconds; both ways of converting quantise alike on one thread.
void quantiseOnOneThread() {
    using SetThreads = void (*)(int);
    if (const auto set = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"))) {
        set(1);
    }
}

TEST(XwdToXwd, StreamedWritesTheBytesTheHeldImageWrites) {
    quantiseOnOneThread();
    std::vector<std::string> inputs;
    for (const auto& entry : fs::directory_iterator(XWD_TEST_DATA_DIR)) {
        if (entry.path().extension() == ".xwd") {
            inputs.push_back(entry.path().string());
        }
    }
    std::sort(inputs.begin(), inputs.end());
    ASSERT_GT(inputs.size(), 40u);
    size_t written = 0;
    for (const std::string& input : inputs) {
        for (const auto generation : {xwdhost::XwdGeneration::X11, xwdhost::XwdGeneration::X10}) {
            for (const int depth : {0, 1, 4, 8, 16, 24, 32}) {
                xwdhost::SaveOptions options;
                options.generation = generation;
                options.bitsPerPixel = depth;
                const std::string held = saved<HeldImage>(input, options);
                const std::string streamed = saved<StreamedImage>(input, options);
                EXPECT_TRUE(held == streamed)
                    << fs::path(input).filename() << " at depth " << depth
                    << (generation == xwdhost::XwdGeneration::X10 ? " X10" : " X11") << ": "
                    << held.substr(0, 120) << " / " << streamed.substr(0, 120);
                written += held.rfind("failed: ", 0) == 0 ? 0 : 1;
            }
        }
    }
    // Most conversions write a file: the comparison is of bytes, not of
    // two refusals.
    EXPECT_GT(written, inputs.size() * 10);
}

// A true-colour image of more pixels than the quantiser holds, with more
// colours than 8 bits index, written as a 32-bit XWD file.
std::string writeLargeTrueColour(uint32_t width, uint32_t height) {
    xwdhost::ImageFormat format;
    format.width = width;
    format.height = height;
    format.bitsPerPixel = 32;
    const size_t rowBytes = xwdhost::paddedRowBytes(width, 32);
    std::vector<uint8_t> pixels(rowBytes * height, 0);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* pixel = pixels.data() + rowBytes * y + size_t{4} * x;
            pixel[0] = static_cast<uint8_t>(x / 8);
            pixel[1] = static_cast<uint8_t>(y / 8);
            pixel[2] = static_cast<uint8_t>((x ^ y) & 0xC0);
        }
    }
    xwdhost::MemoryImage image(format, std::move(pixels));
    std::string path = scratchPath("large.xwd");
    xwdhost::CensusCache census;
    xwdhost::SaveOptions options;
    options.bitsPerPixel = 32;
    xwdhost::saveXwd(filter(), image, census, path, options);
    return path;
}

// The mean error per channel of `rows` (at `bits`, through `palette`)
// against the colours of `path`'s image, row by row.
double meanError(const std::string& path, xwdhost::DepthConverter& converter, int bits) {
    xwdhost::MemoryImage image;
    xwdhost::loadXwd(filter(), path, image);
    const uint32_t width = image.format().width;
    std::vector<uint8_t> stored(xwdhost::paddedRowBytes(width, image.format().bitsPerPixel));
    std::vector<xwdhost::Colour> colours(width);
    std::vector<uint8_t> row(xwdhost::paddedRowBytes(width, bits));
    double total = 0;
    for (uint32_t y = 0; y < image.format().height; ++y) {
        image.readRow(stored.data());
        xwdhost::decodeColours(stored.data(), image.format(), colours.data());
        converter.convertNextRow(row.data());
        for (uint32_t x = 0; x < width; ++x) {
            const xwdhost::Colour& got =
                converter.palette().at(xwdhost::packedValue(row.data(), x, bits));
            total += std::abs(got.red - colours[x].red) + std::abs(got.green - colours[x].green) +
                     std::abs(got.blue - colours[x].blue);
        }
    }
    return total / (3.0 * width * image.format().height);
}

// A large image is quantised from its rows as they come (the palette from
// its colour counts, the rows by error diffusion): a palette that fits,
// an error close to the held image's, and the same rows after a restart.
TEST(XwdToXwd, LargeImageQuantisedFromRowsComesCloseToHeld) {
    const std::string path = writeLargeTrueColour(2048, 2100);
    for (const int bits : {8, 4}) {
        xwdhost::MemoryImage held;
        xwdhost::loadXwd(filter(), path, held);
        const auto reference = xwdhost::makeHeldQuantisedRows(held, bits);
        xwdhost::XwdRows rows(filter(), path);
        xwdhost::CensusCache census;
        const auto streamed = xwdhost::makeDepthConverter(rows, census, bits);
        ASSERT_LE(streamed->palette().size(), size_t{1} << bits);
        const double heldError = meanError(path, *reference, bits);
        const double streamedError = meanError(path, *streamed, bits);
        EXPECT_LT(streamedError, heldError * 1.1) << bits << " bits";
        // Going back to the top maps the image again, the same way.
        std::vector<uint8_t> first(xwdhost::paddedRowBytes(2048, bits));
        std::vector<uint8_t> again(first.size());
        streamed->restart();
        streamed->convertNextRow(first.data());
        streamed->convertNextRow(again.data());
        streamed->restart();
        streamed->convertNextRow(again.data());
        EXPECT_EQ(first, again) << bits << " bits";
    }
    fs::remove(path);
}

// A file that is not the same at the second reading is refused, in
// whichever way it changed.
TEST(XwdToXwd, FileChangedBetweenReadingsIsReported) {
    const std::string path = writeLargeTrueColour(300, 200);
    const std::string original = readBytes(path);
    const std::vector<std::function<void()>> changes = {
        [&] { fs::resize_file(path, original.size() / 2); },
        [&] {
            std::string other = original;
            other[other.size() - 5] ^= 0x55;
            std::ofstream(path, std::ios::binary) << other;
        },
        [&] {
            // The same size and time, other pixels: only the checksum tells.
            const auto time = fs::last_write_time(path);
            std::string other = original;
            other[other.size() - 5] ^= 0x55;
            std::ofstream(path, std::ios::binary) << other;
            fs::last_write_time(path, time);
        },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        std::ofstream(path, std::ios::binary) << original;
        xwdhost::XwdRows rows(filter(), path);
        std::vector<uint8_t> row(xwdhost::paddedRowBytes(300, 32));
        for (uint32_t y = 0; y < 200; ++y) {
            rows.readRow(row.data());
        }
        changes[i]();
        try {
            rows.restart();
            for (uint32_t y = 0; y < 200; ++y) {
                rows.readRow(row.data());
            }
            ADD_FAILURE() << "change " << i << " went unnoticed";
        } catch (const xwdhost::XwdError& error) {
            EXPECT_NE(std::string(error.what()).find("changed while it was being converted"),
                      std::string::npos)
                << "change " << i << ": " << error.what();
        }
    }
    fs::remove(path);
}

} // namespace
