// The plane combiner against the rule it implements, bit by bit: clear the
// packed row, then for each plane-row bit position (byte by byte, most
// significant bit first) append that bit of every plane from the last plane
// to the first, until the packed row is full or the planes are used up. The
// wide form for 9 to 32 planes is checked against each pixel's plain sum of
// plane bits.
//
// Input: plane count (low byte, then a high byte the combiner must ignore),
// packed-row length (16 bits, little-endian, modulo 1024), plane-row length
// (one byte, modulo 64),
// then the plane bytes, repeated as needed to fill every plane row. Each
// buffer is a separate allocation of exactly its length, so any access past
// one is caught.
#include "fuzz_check.h"
#include "fuzz_targets.h"

#include "decode/plane_combine.h"
#include "host_api.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace xwdfuzz {

namespace {

constexpr size_t kShapeBytes = 5;

struct Shape {
    uint32_t planeCountWord; // as passed; the combiner uses its low byte
    uint32_t planes;
    uint64_t packedLength;
    uint64_t planeRowLength;
};

Shape shapeOf(const uint8_t* data) {
    Shape shape;
    shape.planeCountWord = data[0] | (uint32_t{data[1]} << 8);
    shape.planes = data[0];
    // Rows of up to 1023 packed and 63 plane bytes reach every edge of the
    // combiner (the 8-byte groups, the partial last pixel) at a speed that
    // lets fuzzing try many shapes.
    shape.packedLength = (data[2] | (uint64_t{data[3]} << 8)) % 1024;
    shape.planeRowLength = data[4] % 64;
    return shape;
}

std::vector<std::vector<uint8_t>> planeRowsOf(const Shape& shape, const uint8_t* bytes,
                                              size_t count) {
    std::vector<std::vector<uint8_t>> rows(shape.planes);
    size_t next = 0;
    const auto nextByte = [&] { return count == 0 ? uint8_t{0} : bytes[next++ % count]; };
    for (std::vector<uint8_t>& row : rows) {
        row.resize(static_cast<size_t>(shape.planeRowLength));
        std::generate(row.begin(), row.end(), nextByte);
    }
    return rows;
}

std::vector<uint8_t> combineBitByBit(const Shape& shape,
                                     const std::vector<std::vector<uint8_t>>& rows) {
    std::vector<uint8_t> packed(static_cast<size_t>(shape.packedLength), 0);
    const uint64_t room = shape.packedLength * 8;
    uint64_t out = 0;
    for (uint64_t j = 0; j < shape.planeRowLength; ++j) {
        for (int bit = 7; bit >= 0; --bit) {
            for (uint32_t k = shape.planes; k-- > 0;) {
                if (out == room) {
                    return packed;
                }
                const unsigned value = (rows[k][j] >> bit) & 1u;
                packed[out / 8] |= static_cast<uint8_t>(value << (7 - out % 8));
                ++out;
            }
        }
    }
    return packed;
}

// Each plane row in its own exact allocation, so ASan sees any overrun.
struct ExactRows {
    std::vector<std::unique_ptr<uint8_t[]>> storage;
    std::vector<const uint8_t*> pointers;
};

ExactRows exactCopies(const std::vector<std::vector<uint8_t>>& rows) {
    ExactRows exact;
    for (const std::vector<uint8_t>& row : rows) {
        exact.storage.emplace_back(new uint8_t[row.size() + (row.empty() ? 1 : 0)]);
        std::copy(row.begin(), row.end(), exact.storage.back().get());
        exact.pointers.push_back(exact.storage.back().get());
    }
    return exact;
}

void checkPackedRow(const Shape& shape, const std::vector<std::vector<uint8_t>>& rows) {
    const ExactRows exact = exactCopies(rows);
    const size_t length = static_cast<size_t>(shape.packedLength);
    std::unique_ptr<uint8_t[]> packed(new uint8_t[length == 0 ? 1 : length]);
    std::fill(packed.get(), packed.get() + length, 0xEE);
    // With no plane the combiner reads no row, but the array must still exist.
    const uint8_t* noPlane = nullptr;
    const uint8_t* const* planeRows = exact.pointers.empty() ? &noPlane : exact.pointers.data();
    const int32_t status = combinePlanes(shape.planeCountWord, packed.get(), shape.packedLength,
                                         planeRows, shape.planeRowLength);
    fuzzCheck(status == FLT_OK, "combinePlanes with every buffer present succeeds");
    const std::vector<uint8_t> expected = combineBitByBit(shape, rows);
    fuzzCheck(std::equal(expected.begin(), expected.end(), packed.get()),
              "packed row as the bit-by-bit rule gives it");
}

void checkWideValues(const Shape& shape, const std::vector<std::vector<uint8_t>>& rows) {
    if (shape.planes < 9 || shape.planes > 32 || shape.planeRowLength == 0) {
        return;
    }
    const ExactRows exact = exactCopies(rows);
    // Every pixel the plane rows hold, or fewer when the packed length says so.
    const uint64_t width = shape.packedLength % (shape.planeRowLength * 8) + 1;
    std::unique_ptr<uint32_t[]> values(new uint32_t[static_cast<size_t>(width)]);
    combinePlanesToValues(shape.planes, exact.pointers.data(), width, 0, values.get());
    for (uint64_t x = 0; x < width; ++x) {
        uint32_t expected = 0;
        for (uint32_t k = 0; k < shape.planes; ++k) {
            expected |= static_cast<uint32_t>((rows[k][x / 8] >> (7 - x % 8)) & 1u) << k;
        }
        fuzzCheck(values[x] == expected, "wide pixel value is the sum of its plane bits");
    }
}

} // namespace

int fuzzPlaneCombine(const uint8_t* data, size_t size) {
    if (size < kShapeBytes) {
        return 0;
    }
    const Shape shape = shapeOf(data);
    const std::vector<std::vector<uint8_t>> rows =
        planeRowsOf(shape, data + kShapeBytes, size - kShapeBytes);
    checkPackedRow(shape, rows);
    checkWideValues(shape, rows);
    return 0;
}

} // namespace xwdfuzz
