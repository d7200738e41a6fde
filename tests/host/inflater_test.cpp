// The host's inflater and checksums, whichever library the build takes
// them from (ISA-L, or zlib where the architecture has no ISA-L): the
// published check values, any split of the input and output, and the
// verdicts the PNG reader relies on for damaged streams.
#include "formats/inflater.h"
#include "image/checksums.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using xwdhost::Inflater;

const uint8_t* text(const char* s) {
    return reinterpret_cast<const uint8_t*>(s);
}

TEST(Checksums, GiveTheCheckValuesInOneCallOrMany) {
    const char* check = "123456789";
    EXPECT_EQ(xwdhost::crc32Continue(0, text(check), 9), 0xCBF43926u);
    EXPECT_EQ(xwdhost::crc64Continue(0, text(check), 9), 0x995DC9BBDF1939FAu);
    uint32_t crc32 = 0;
    uint64_t crc64 = 0;
    for (size_t i = 0; i < 9; i += 4) {
        const size_t size = std::min<size_t>(4, 9 - i);
        crc32 = xwdhost::crc32Continue(crc32, text(check) + i, size);
        crc64 = xwdhost::crc64Continue(crc64, text(check) + i, size);
    }
    EXPECT_EQ(crc32, 0xCBF43926u);
    EXPECT_EQ(crc64, 0x995DC9BBDF1939FAu);
    EXPECT_EQ(xwdhost::crc64Continue(0, nullptr, 0), 0u);
}

// Rows of a picture: runs, gradients and noise, as PNG data has.
Bytes picture(size_t size) {
    Bytes bytes(size);
    uint32_t noise = 12345;
    for (size_t i = 0; i < size; ++i) {
        noise = noise * 1103515245u + 12345u;
        bytes[i] =
            (i / 4096) % 3 == 0 ? static_cast<uint8_t>(i / 97) : static_cast<uint8_t>(noise >> 24);
    }
    return bytes;
}

Bytes compressed(const Bytes& data, int level) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), level),
              Z_OK);
    out.resize(size);
    return out;
}

struct Inflated {
    Bytes bytes;
    Inflater::Step last = Inflater::Step::Going;
};

// The stream fed `inChunk` bytes at a time into `outChunk` bytes of room,
// as the PNG reader feeds IDAT chunks into its rows. An inflater may hold
// output inside with its input used up: it is asked again until a step
// makes nothing.
Inflated inflateAll(const Bytes& stream, size_t inChunk, size_t outChunk, size_t most) {
    Inflater inflater;
    Inflated result;
    size_t fed = 0;
    Bytes room(outChunk);
    while (result.bytes.size() < most && result.last == Inflater::Step::Going) {
        if (inflater.inputLeft() == 0 && fed < stream.size()) {
            const size_t size = std::min(inChunk, stream.size() - fed);
            inflater.setInput(stream.data() + fed, size);
            fed += size;
        }
        const size_t inputBefore = inflater.inputLeft();
        inflater.setOutput(room.data(), room.size());
        result.last = inflater.step();
        const size_t made = room.size() - inflater.outputLeft();
        result.bytes.insert(result.bytes.end(), room.data(), room.data() + made);
        if (made == 0 && inflater.inputLeft() == inputBefore && fed == stream.size()) {
            break; // nothing more comes
        }
    }
    return result;
}

TEST(Inflater, GivesBackEveryLevelsBytesWhateverTheSplit) {
    const Bytes data = picture(300000);
    for (int level : {0, 1, 6, 9}) {
        const Bytes stream = compressed(data, level);
        for (size_t inChunk : {size_t{1}, size_t{7}, size_t{65536}, stream.size()}) {
            for (size_t outChunk : {size_t{13}, size_t{262144}}) {
                if (inChunk == 1 && level != 9) {
                    continue; // one byte at a time is slow; once is enough
                }
                const Inflated got = inflateAll(stream, inChunk, outChunk, data.size() + 1);
                const std::string where = "level " + std::to_string(level) + ", input by " +
                                          std::to_string(inChunk) + ", output by " +
                                          std::to_string(outChunk);
                EXPECT_EQ(got.last, Inflater::Step::Ended) << where;
                EXPECT_TRUE(got.bytes == data) << where;
            }
        }
    }
}

// A reader that starts the file again (a second reading) resets the
// inflater with the last reading's input half used and its buffer gone.
TEST(Inflater, StartsAgainAfterResetWithNothingOfTheLastStream) {
    const Bytes data = picture(5000);
    const Bytes stream = compressed(data, 6);
    Inflater inflater;
    Bytes out(data.size());
    for (int round = 0; round < 3; ++round) {
        inflater.reset();
        EXPECT_EQ(inflater.inputLeft(), 0u) << "round " << round;
        EXPECT_EQ(inflater.outputLeft(), 0u) << "round " << round;
        if (round == 1) {
            // A stream left half inflated, its input perhaps half used.
            inflater.setInput(stream.data(), stream.size());
            inflater.setOutput(out.data(), 100);
            inflater.step();
            continue;
        }
        inflater.setInput(stream.data(), stream.size());
        inflater.setOutput(out.data(), out.size());
        Inflater::Step step = Inflater::Step::Going;
        while (step == Inflater::Step::Going && inflater.outputLeft() > 0) {
            step = inflater.step();
        }
        if (step == Inflater::Step::Going) {
            step = inflater.step(); // the Adler-32 after the last byte
        }
        EXPECT_EQ(step, Inflater::Step::Ended) << "round " << round;
        EXPECT_TRUE(out == data) << "round " << round;
    }
}

TEST(Inflater, NamesTheFaultOfADamagedStream) {
    const Bytes data = picture(20000);
    Bytes badChecksum = compressed(data, 6);
    badChecksum.back() ^= 0x01u;
    // A zlib header, then a block of the reserved type 3.
    const Bytes reservedBlock = {0x78, 0x9C, 0x07, 0x00, 0x00, 0x00};
    // A stored block whose length and its complement disagree.
    const Bytes badStoredLength = {0x78, 0x9C, 0x01, 0x05, 0x00, 0x05, 0x00, 1, 2, 3, 4, 5};
    struct Case {
        const char* name;
        Bytes stream;
        Inflater::Step expected;
    };
    const Case cases[] = {
        {"wrong Adler-32", badChecksum, Inflater::Step::BadChecksum},
        {"reserved block type", reservedBlock, Inflater::Step::InvalidData},
        {"stored length unchecked", badStoredLength, Inflater::Step::InvalidData},
    };
    for (const Case& c : cases) {
        const Inflated got = inflateAll(c.stream, c.stream.size(), 1 << 20, data.size() + 1);
        EXPECT_EQ(got.last, c.expected) << c.name;
    }
}

} // namespace
