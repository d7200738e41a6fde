/*
 * Counts pixels per colour in a fixed hash table with linear probing. Once addRow has put in more
 * than kMaxColours distinct colours, dropOneBit coarsens every channel by one bit and adds the old
 * counts again, so neighbouring colours merge. droppedBits_ ties the steps together: keyOf masks
 * by it, and entries undoes the bias it causes.
 */
#include "depth/colour_histogram.h"

#include <limits>

namespace xwdhost {

namespace {

constexpr uint32_t kSlots = ColourHistogram::kMaxColours * 2;
static_assert((kSlots & (kSlots - 1)) == 0, "the slot index is a mask");

uint32_t slotOf(uint32_t key) {
    return (key * 2654435761u) >> 13 & (kSlots - 1);
}

// The added 1 keeps black from giving key 0, which marks an empty slot. With 3 bits dropped the
// mask is 0xF8, so a red of 0x17 counts as 0x10.
uint32_t keyOf(const Colour& colour, int droppedBits) {
    const uint32_t mask = 0xFFu >> droppedBits << droppedBits;
    return ((colour.red & mask) << 16 | (colour.green & mask) << 8 | (colour.blue & mask)) + 1;
}

} // namespace

ColourHistogram::ColourHistogram() : slots_(kSlots, Slot{0, 0}) {}

uint32_t ColourHistogram::keyOf(const Colour& colour) const {
    return xwdhost::keyOf(colour, droppedBits_);
}

void ColourHistogram::addRow(const Colour* colours, uint32_t width) {
    for (uint32_t x = 0; x < width; ++x) {
        add(keyOf(colours[x]), 1);
        if (used_ > kMaxColours) {
            dropOneBit();
        }
    }
}

// The probe ends because the table has twice kMaxColours slots, so an empty one is left.
void ColourHistogram::add(uint32_t key, uint32_t pixels) {
    for (uint32_t slot = slotOf(key);; slot = (slot + 1) & (kSlots - 1)) {
        Slot& here = slots_[slot];
        if (here.key == key) {
            // A count saturates rather than wraps (an image may have more
            // pixels of one colour than 32 bits count).
            const uint32_t room = std::numeric_limits<uint32_t>::max() - here.pixels;
            here.pixels += pixels < room ? pixels : room;
            return;
        }
        if (here.key == 0) {
            here = Slot{key, pixels};
            ++used_;
            return;
        }
    }
}

void ColourHistogram::dropOneBit() {
    std::vector<Slot> old(kSlots, Slot{0, 0});
    old.swap(slots_);
    used_ = 0;
    // Must rise before the loop, since keyOf masks with it.
    ++droppedBits_;
    for (const Slot& slot : old) {
        if (slot.key != 0) {
            const uint32_t rgb = slot.key - 1;
            const Colour colour{static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                                static_cast<uint8_t>(rgb)};
            add(keyOf(colour), slot.pixels);
        }
    }
}

std::vector<ColourHistogram::Entry> ColourHistogram::entries() const {
    // Half the width of a merged range: with 3 bits dropped, 0x10 stands for 0x10 to 0x17 and
    // comes out as 0x14. The masked low bits are zero, so the sum stays within 255.
    const uint32_t middle = droppedBits_ == 0 ? 0 : uint32_t{1} << (droppedBits_ - 1);
    std::vector<Entry> out;
    out.reserve(used_);
    for (const Slot& slot : slots_) {
        if (slot.key != 0) {
            const uint32_t rgb = slot.key - 1;
            out.push_back({Colour{static_cast<uint8_t>((rgb >> 16) + middle),
                                  static_cast<uint8_t>(((rgb >> 8) & 0xFF) + middle),
                                  static_cast<uint8_t>((rgb & 0xFF) + middle)},
                           slot.pixels});
        }
    }
    return out;
}

} // namespace xwdhost
