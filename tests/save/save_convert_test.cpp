// Files that fltSave writes are read by ImageMagick's convert, run as a
// black box, to the host's colours.
#include "load_harness.h"
#include "save_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

namespace {

using xwdtest::Bytes;
using xwdtest::Colour;
using xwdtest::OutputPath;
using xwdtest::SaveHost;

// Saves pattern images as X11 dumps, has convert turn each one into a PPM and compares every pixel
// with the host's image. convertToPpm runs the command and passes its output to parsePpm, which
// reads the header through ppmNumber and copies the samples. expectHostColours does the whole
// round for one depth and width, and the test calls it for each pair. haveConvert is asked first,
// so that a machine without the tool skips the test instead of failing it.
bool haveConvert() {
    return std::system("command -v convert >/dev/null 2>&1") == 0;
}

struct Picture {
    int32_t width = 0, height = 0;
    uint32_t maxValue = 0;
    // Rows follow each other without padding, so pixel (x, y) starts at 3 * (y * width + x).
    Bytes samples; // R, G, B per pixel, one byte each when maxValue < 256
};

// Reads the next number of a PPM header, skipping white space and comments.
bool ppmNumber(const Bytes& bytes, size_t& at, uint32_t& value) {
    // Blanks and comments share one loop because they may alternate. The inner loop stops on the
    // newline, which the outer one then skips as white space.
    while (at < bytes.size() && (isspace(bytes[at]) != 0 || bytes[at] == '#')) {
        if (bytes[at] == '#') {
            while (at < bytes.size() && bytes[at] != '\n') {
                ++at;
            }
        } else {
            ++at;
        }
    }
    // The end of the data counts as a missing number too; value is left as it was.
    if (at >= bytes.size() || isdigit(bytes[at]) == 0) {
        return false;
    }
    value = 0;
    while (at < bytes.size() && isdigit(bytes[at]) != 0) {
        // Leaves `at` on the first byte after the last digit, which parsePpm relies on to find the
        // samples.
        value = value * 10 + static_cast<uint32_t>(bytes[at++] - '0');
    }
    return true;
}

bool parsePpm(const Bytes& bytes, Picture& picture) {
    if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '6') {
        return false;
    }
    size_t at = 2;
    uint32_t width = 0, height = 0;
    // The || chain runs left to right and stops at the first failure, so the numbers are read in
    // header order. A maxValue of 0 would divide by zero in channelDifference, and one above 255
    // would mean two bytes a sample.
    if (!ppmNumber(bytes, at, width) || !ppmNumber(bytes, at, height) ||
        !ppmNumber(bytes, at, picture.maxValue) || picture.maxValue == 0 ||
        picture.maxValue > 255) {
        return false;
    }
    ++at; // the single white-space byte before the samples
    picture.width = static_cast<int32_t>(width);
    picture.height = static_cast<int32_t>(height);
    // 3ull makes the product 64 bits wide. Bytes after the last sample are tolerated; too few are
    // not.
    if (bytes.size() < at + 3ull * width * height) {
        return false;
    }
    picture.samples.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                           bytes.begin() + static_cast<std::ptrdiff_t>(at + 3ull * width * height));
    return true;
}

// Runs convert on `xwdPath`; false when it fails or gives no picture.
bool convertToPpm(const std::string& xwdPath, Picture& picture) {
    OutputPath ppm("converted.ppm");
    // "-depth 8" keeps the samples to one byte, as parsePpm demands, and the "ppm:" prefix sets
    // the output format whatever the file is called.
    const std::string command =
        "convert '" + xwdPath + "' -depth 8 'ppm:" + ppm.path() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) {
        return false;
    }
    return parsePpm(xwdtest::readWholeFile(ppm.path()), picture);
}

int channelDifference(uint8_t sample, uint32_t maxValue, uint8_t expected) {
    // Scales to 0..255, rounding to nearest by adding half the divisor. With maxValue 31, sample
    // 16 gives (4080 + 15) / 31 = 132; with 255 a sample stays as it is.
    const int scaled = static_cast<int>((sample * 255u + maxValue / 2) / maxValue);
    return std::abs(scaled - static_cast<int>(expected));
}

int worstChannel(const uint8_t* got, uint32_t maxValue, const Colour& expected) {
    return std::max({channelDifference(got[0], maxValue, expected.red),
                     channelDifference(got[1], maxValue, expected.green),
                     channelDifference(got[2], maxValue, expected.blue)});
}

// The ASSERT macros return from this helper only, which is why it must return void; the test's
// loops go on with the next depth or width.
void expectHostColours(int32_t bits, int32_t width) {
    const int32_t height = 5;
    OutputPath out("convert.xwd");
    SaveHost host(xwdtest::patternImage(width, height, bits));
    ASSERT_EQ(host.save(out.path(), FMT_XWD_X11, bits), FLT_OK);
    Picture picture;
    ASSERT_TRUE(convertToPpm(out.path(), picture)) << "convert could not read the file";
    ASSERT_EQ(picture.width, width);
    ASSERT_EQ(picture.height, height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // Taken from the image given to the host, so an error in any step from host to file to
            // reader shows up here.
            const Colour expected = xwdtest::colourAt(host.image(), x, y);
            const uint8_t* got = &picture.samples[3 * (static_cast<size_t>(y) * width + x)];
            // convert scales 16-bit intensities, the high byte can differ by 1
            ASSERT_LE(worstChannel(got, picture.maxValue, expected), 1)
                << "pixel " << x << " of row " << y << ": got " << int{got[0]} << "," << int{got[1]}
                << "," << int{got[2]} << " want " << int{expected.red} << "," << int{expected.green}
                << "," << int{expected.blue};
        }
    }
}

TEST(SaveConvert, EveryX11DepthIsDecodedToTheHostsColours) {
#ifdef _WIN32
    // GTEST_SKIP returns from the test, so nothing below it runs.
    GTEST_SKIP() << "convert is run through a POSIX shell, which Windows has not";
#endif
    if (!haveConvert()) {
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    }
    // 16- and 24-bit bitmaps are written at 32 bits per pixel.
    for (const int32_t bits : {1, 4, 8, 16, 24, 32}) {
        for (const int32_t width : {13, 6}) { // bitmap_pad 8 and 16
            SCOPED_TRACE(::testing::Message() << "bits " << bits << " width " << width);
            expectHostColours(bits, width);
        }
    }
}

} // namespace
