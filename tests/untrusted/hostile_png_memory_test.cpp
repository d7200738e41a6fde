// Hostile PNG files cost xwdconv little memory. A header that announces a
// million by a million pixels over the data of one row is refused after a
// few rows' worth of memory, on the row-by-row path and on the libpng path
// for interlaced files, which holds its image whole; a decompression bomb
// (a megabyte of IDAT that inflates to a gigabyte) under a small header is
// read no further than the header's rows. Resident memory is measured as
// the large-image tests of tests/tool measure it.
#include "instrumented_memory.h"
#include "tool_runner.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kHugeSide = 1000000;
constexpr uint32_t kBombSide = 1000;
constexpr uint64_t kBombBytes = uint64_t{1} << 30;

using Bytes = std::vector<uint8_t>;

void putBigEndian(Bytes& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

void appendChunk(Bytes& out, const char* type, const Bytes& data) {
    putBigEndian(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    putBigEndian(out, static_cast<uint32_t>(
                          crc32(0, out.data() + start, static_cast<uInt>(4 + data.size()))));
}

// An 8-bit grey PNG of `side` x `side` whose one IDAT holds `stream`.
Bytes greyPng(uint32_t side, bool interlaced, const Bytes& stream) {
    Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    putBigEndian(header, side);
    putBigEndian(header, side);
    header.insert(header.end(), {8, 0, 0, 0, static_cast<uint8_t>(interlaced ? 1 : 0)});
    appendChunk(file, "IHDR", header);
    appendChunk(file, "IDAT", stream);
    appendChunk(file, "IEND", {});
    return file;
}

// A zlib stream of `count` zero bytes, deflated a megabyte at a time.
Bytes zeros(uint64_t count) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 15, 9, Z_RLE), Z_OK);
    const Bytes block(size_t{1} << 20, 0);
    Bytes out(size_t{1} << 16);
    Bytes compressed;
    for (uint64_t left = count; left > 0 || stream.avail_in > 0;) {
        if (stream.avail_in == 0) {
            const size_t take = left < block.size() ? static_cast<size_t>(left) : block.size();
            stream.next_in = const_cast<uint8_t*>(block.data());
            stream.avail_in = static_cast<uInt>(take);
            left -= take;
        }
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        deflate(&stream, Z_NO_FLUSH);
        compressed.insert(compressed.end(), out.data(), stream.next_out);
    }
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        status = deflate(&stream, Z_FINISH);
        compressed.insert(compressed.end(), out.data(), stream.next_out);
    }
    deflateEnd(&stream);
    return compressed;
}

void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void expectBoundedPeak(const tooltest::ToolRun& run) {
#ifdef XWD_MEMORY_IS_INSTRUMENTED
    (void)run; // resident memory is not the tool's own under a sanitizer
#else
    constexpr long kLimitKiB = 32L * 1024;
    EXPECT_LT(run.peakKiB, kLimitKiB) << "peaked at " << run.peakKiB << " KiB";
#endif
}

class HostilePng : public testing::TestWithParam<bool> {}; // interlaced

TEST_P(HostilePng, HugeHeaderOverShortDataIsRefusedInFewRows) {
    const bool interlaced = GetParam();
    const std::string folder = tooltest::freshFolder(interlaced ? "huge-adam7" : "huge");
    // The data of one row (filter byte and pixels), then the stream ends.
    writeFile(folder + "/huge.png", greyPng(kHugeSide, interlaced, zeros(kHugeSide + 1)));
    const tooltest::ToolRun run =
        tooltest::runTool({"convert", folder + "/huge.png", folder + "/huge.xwd"});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.err.find("huge.png"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("damaged"), std::string::npos) << run.err;
    EXPECT_FALSE(tooltest::fileExists(folder + "/huge.xwd"));
    expectBoundedPeak(run);
}

TEST_P(HostilePng, BombIsReadOnlyAsFarAsTheHeaderAllows) {
    const bool interlaced = GetParam();
    const std::string folder = tooltest::freshFolder(interlaced ? "bomb-adam7" : "bomb");
    const Bytes stream = zeros(kBombBytes);
    ASSERT_LT(stream.size(), size_t{2} << 20) << "a megabyte or two of IDAT";
    writeFile(folder + "/bomb.png", greyPng(kBombSide, interlaced, stream));
    const tooltest::ToolRun run =
        tooltest::runTool({"convert", folder + "/bomb.png", folder + "/bomb.pgm"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    expectBoundedPeak(run);
    // Every row is there, all black (the filter byte of each row is 0 too).
    const std::string picture = tooltest::readBytes(folder + "/bomb.pgm");
    const std::string header = "P5\n1000 1000\n255\n";
    ASSERT_EQ(picture.size(), header.size() + size_t{kBombSide} * kBombSide);
    EXPECT_EQ(picture.compare(0, header.size(), header), 0);
    EXPECT_EQ(picture.find_first_not_of('\0', header.size()), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Paths, HostilePng, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Interlaced" : "RowByRow";
                         });

} // namespace
