#include "plane_combine.h"

#include "../boundary/host_api.h"

#include <string.h>

namespace {

// Lane i (in memory order) of entry b holds bit 7 - i of b: pixel i of the
// plane byte. Built as bytes and read with memcpy, so it serves either byte
// order; a shift by up to 7 never carries a lane's 0/1 into the next.
struct SpreadTable {
    uint8_t lanes[256][8];
};

constexpr SpreadTable makeSpreadTable() {
    SpreadTable table{};
    for (unsigned value = 0; value < 256; ++value) {
        for (unsigned lane = 0; lane < 8; ++lane) {
            table.lanes[value][lane] = static_cast<uint8_t>((value >> (7 - lane)) & 1u);
        }
    }
    return table;
}

constexpr SpreadTable kSpread = makeSpreadTable();

inline uint64_t spread(uint8_t planeByte) {
    uint64_t lanes;
    memcpy(&lanes, kSpread.lanes[planeByte], sizeof lanes);
    return lanes;
}

// Eight pixel values of up to 8 planes, starting at bit 0 of `lowPlane`,
// from byte j of each plane row.
inline uint64_t laneValues(const uint8_t* const* planeRows, uint32_t lowPlane, uint32_t planes,
                           uint64_t j) {
    uint64_t lanes = 0;
    for (uint32_t k = 0; k < planes; ++k) {
        lanes |= spread(planeRows[lowPlane + k][j]) << k;
    }
    return lanes;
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
                 const uint8_t* const* planeRows, uint64_t planeRowLength) {
    const uint64_t totalBits = packedLength * 8;
    uint64_t outBit = 0;
    for (uint64_t j = 0; j < planeRowLength && outBit < totalBits; ++j) {
        for (int bit = 7; bit >= 0 && outBit < totalBits; --bit) {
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
    if (packed == nullptr || planeRows == nullptr) {
        return FLT_ERR_ARGUMENT;
    }
    const uint32_t planes = planeCount & 0xFFu;
    memset(packed, 0, static_cast<size_t>(packedLength));
    if (planes == 0) {
        return FLT_OK;
    }
    if (planes > 8) {
        combineWide(planes, packed, packedLength, planeRows, planeRowLength);
        return FLT_OK;
    }
    uint64_t out = 0;
    for (uint64_t j = 0; j < planeRowLength && out < packedLength; ++j) {
        const uint64_t lanes = laneValues(planeRows, 0, planes, j);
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
                           uint32_t* values) {
    const uint64_t bytes = (width + 7) / 8;
    for (uint64_t j = 0; j < bytes; ++j) {
        uint8_t groups[4][8] = {};
        for (uint32_t low = 0, group = 0; low < planeCount; low += 8, ++group) {
            const uint32_t planes = planeCount - low < 8 ? planeCount - low : 8;
            const uint64_t lanes = laneValues(planeRows, low, planes, j);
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
