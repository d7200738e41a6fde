#include "bit_reverse.h"

namespace {

struct ReverseTable {
    uint8_t bytes[256];
};

constexpr ReverseTable makeReverseTable() {
    ReverseTable table{};
    for (unsigned value = 0; value < 256; ++value) {
        unsigned reversed = 0;
        for (int bit = 0; bit < 8; ++bit) {
            reversed = (reversed << 1) | ((value >> bit) & 1u);
        }
        table.bytes[value] = static_cast<uint8_t>(reversed);
    }
    return table;
}

// Computed by the compiler, so the table is constant data with no start-up code.
constexpr ReverseTable kReverseTable = makeReverseTable();
static_assert(kReverseTable.bytes[0x01] == 0x80, "bit 0 becomes bit 7");
static_assert(kReverseTable.bytes[0x0F] == 0xF0, "low nibble becomes high nibble");

} // namespace

const uint8_t (&bitReverseTable)[256] = kReverseTable.bytes;
