#include "plane_combine.h"

#include "plane_transpose.h"

#include "../boundary/host_api.h"

#include <string.h>

namespace {

// Lane i (in memory order) of entry b holds the bit of pixel i of the
// plane byte b: bit 7 - i, or bit i for planes whose first pixel is bit 0.
// Built as bytes and read with memcpy, so it serves either byte order; a
// shift by up to 7 never carries a lane's 0/1 into the next.
struct SpreadTable {
    uint8_t lanes[256][8];
};

constexpr SpreadTable makeSpreadTable(bool lsbFirst) {
    SpreadTable table{};
    for (unsigned value = 0; value < 256; ++value) {
        for (unsigned lane = 0; lane < 8; ++lane) {
            const unsigned bit = lsbFirst ? lane : 7 - lane;
            table.lanes[value][lane] = static_cast<uint8_t>((value >> bit) & 1u);
        }
    }
    return table;
}

constexpr SpreadTable kSpreadMsbFirst = makeSpreadTable(false);
constexpr SpreadTable kSpreadLsbFirst = makeSpreadTable(true);

inline uint64_t spread(const SpreadTable& table, uint8_t planeByte) {
    uint64_t lanes;
    memcpy(&lanes, table.lanes[planeByte], sizeof lanes);
    return lanes;
}

// Eight pixel values of up to 8 planes, starting at bit 0 of `lowPlane`,
// from byte j of each plane row.
inline uint64_t laneValues(const SpreadTable& table, const uint8_t* const* planeRows,
                           uint32_t lowPlane, uint32_t planes, uint64_t j) {
    uint64_t lanes = 0;
    for (uint32_t k = 0; k < planes; ++k) {
        lanes |= spread(table, planeRows[lowPlane + k][j]) << k;
    }
    return lanes;
}

const SpreadTable& spreadTableFor(int lsbFirst) {
    return lsbFirst != 0 ? kSpreadLsbFirst : kSpreadMsbFirst;
}

// Eight values of `depth` bits (1 to 8) as `depth` big-endian bytes.
inline void packLanes(uint64_t lanes, uint32_t depth, uint8_t* out, uint64_t room) {
    uint8_t values[8];
    memcpy(values, &lanes, sizeof values);
    uint64_t bits = 0;
    for (unsigned i = 0; i < 8; ++i) {
        bits = (bits << depth) | values[i];
    }
    const uint64_t bytes = room < depth ? room : depth;
    for (uint64_t i = 0; i < bytes; ++i) {
        out[i] = static_cast<uint8_t>(bits >> (8 * (depth - 1 - i)));
    }
}

// Bit-by-bit interleaving for more than 8 planes, which no packed host row
// holds; kept for completeness of the 8-bit plane count.
void combineWide(uint32_t planes, uint8_t* packed, uint64_t packedLength,
                 const uint8_t* const* planeRows, uint64_t planeRowLength, int lsbFirst) {
    const uint64_t totalBits = packedLength * 8;
    uint64_t outBit = 0;
    for (uint64_t j = 0; j < planeRowLength && outBit < totalBits; ++j) {
        for (int pixel = 0; pixel < 8 && outBit < totalBits; ++pixel) {
            const int bit = lsbFirst != 0 ? pixel : 7 - pixel;
            for (uint32_t k = planes; k-- > 0 && outBit < totalBits; ++outBit) {
                const unsigned value = (planeRows[k][j] >> bit) & 1u;
                packed[outBit / 8] |= static_cast<uint8_t>(value << (7 - outBit % 8));
            }
        }
    }
}

} // namespace

int32_t combinePlanes(uint32_t planeCount, uint8_t* packed, uint64_t packedLength,
                      const uint8_t* const* planeRows, uint64_t planeRowLength) {
    return combinePlanesInBitOrder(planeCount, packed, packedLength, planeRows, planeRowLength, 0);
}

int32_t combinePlanesInBitOrder(uint32_t planeCount, uint8_t* packed, uint64_t packedLength,
                                const uint8_t* const* planeRows, uint64_t planeRowLength,
                                int lsbFirst) {
    if (packed == nullptr || planeRows == nullptr) {
        return FLT_ERR_ARGUMENT;
    }
    const uint32_t planes = planeCount & 0xFFu;
    memset(packed, 0, static_cast<size_t>(packedLength));
    if (planes == 0) {
        return FLT_OK;
    }
    if (planes > 8) {
        combineWide(planes, packed, packedLength, planeRows, planeRowLength, lsbFirst);
        return FLT_OK;
    }
    const SpreadTable& table = spreadTableFor(lsbFirst);
    uint64_t j = 0;
    if (planes == 8) {
        // One value byte per pixel: whole blocks go through the transposes.
        const uint64_t columns =
            planeRowLength < packedLength / 8 ? planeRowLength : packedLength / 8;
        j = planesToValueBytes(planeRows, planes, columns, lsbFirst, packed);
    }
    uint64_t out = j * planes;
    for (; j < planeRowLength && out < packedLength; ++j) {
        const uint64_t lanes = laneValues(table, planeRows, 0, planes, j);
        if (planes == 8 && out + 8 <= packedLength) {
            memcpy(packed + out, &lanes, 8);
        } else {
            packLanes(lanes, planes, packed + out, packedLength - out);
        }
        out += planes;
    }
    return FLT_OK;
}

void combinePlanesToValues(uint32_t planeCount, const uint8_t* const* planeRows, uint64_t width,
                           int lsbFirst, uint32_t* values) {
    const SpreadTable& table = spreadTableFor(lsbFirst);
    const uint64_t bytes = (width + 7) / 8;
    for (uint64_t j = planesToValueWords(planeRows, planeCount, width / 8, lsbFirst, values);
         j < bytes; ++j) {
        uint8_t groups[4][8] = {};
        for (uint32_t low = 0, group = 0; low < planeCount; low += 8, ++group) {
            const uint32_t planes = planeCount - low < 8 ? planeCount - low : 8;
            const uint64_t lanes = laneValues(table, planeRows, low, planes, j);
            memcpy(groups[group], &lanes, 8);
        }
        const uint64_t first = j * 8;
        const unsigned count = width - first < 8 ? static_cast<unsigned>(width - first) : 8;
        for (unsigned i = 0; i < count; ++i) {
            values[first + i] = uint32_t{groups[0][i]} | (uint32_t{groups[1][i]} << 8) |
                                (uint32_t{groups[2][i]} << 16) | (uint32_t{groups[3][i]} << 24);
        }
    }
}
