/*
 * Filters rows for writing and undoes the filters when reading, with byte arithmetic that wraps
 * modulo 256. For writing, filterRow has applyFilter produce each candidate, scores it with sumOf
 * and keeps the cheapest. For reading, unfilterRow adds the same predictions back in place. The
 * two directions must agree on every prediction, including those for the first pixel, which has no
 * left neighbour.
 */
#include "formats/png_filters.h"

#include <cstdlib>
#include <cstring>

namespace xwdhost {

namespace {

// Picks the neighbour closest to left + up - upLeft. Ties go to left, then up, and this order is
// part of the format. With left 10, up 20 and upLeft 12 the estimate is 18, the distances are 8, 2
// and 6, and up wins.
inline uint8_t paethPredictor(int left, int up, int upLeft) {
    const int estimate = left + up - upLeft;
    const int toLeft = std::abs(estimate - left);
    const int toUp = std::abs(estimate - up);
    const int toUpLeft = std::abs(estimate - upLeft);
    if (toLeft <= toUp && toLeft <= toUpLeft) {
        return static_cast<uint8_t>(left);
    }
    return static_cast<uint8_t>(toUp <= toUpLeft ? up : upLeft);
}

// The magnitude of a filtered byte read as signed.
inline uint32_t magnitude(uint8_t value) {
    // 255 stands for -1 and scores 1, so small steps down cost as little as small steps up; 128
    // scores highest.
    return value < 128 ? value : 256u - value;
}

uint64_t sumOf(const uint8_t* bytes, size_t count) {
    uint64_t sum = 0;
    for (size_t i = 0; i < count; ++i) {
        sum += magnitude(bytes[i]);
    }
    return sum;
}

void applyFilter(PngFilter filter, const uint8_t* row, const uint8_t* above, size_t count,
                 size_t pixel, uint8_t* out) {
    // Bytes before `lead` have no left neighbour. The clamp keeps the loops inside a row shorter
    // than one pixel.
    const size_t lead = pixel < count ? pixel : count;
    switch (filter) {
    case PngFilter::None:
        std::memcpy(out, row, count);
        break;
    case PngFilter::Sub:
        std::memcpy(out, row, lead);
        for (size_t i = lead; i < count; ++i) {
            // The difference wraps: 5 - 10 is stored as 251, and adding 10 back gives 261, which
            // is 5 again.
            out[i] = static_cast<uint8_t>(row[i] - row[i - pixel]);
        }
        break;
    case PngFilter::Up:
        for (size_t i = 0; i < count; ++i) {
            out[i] = static_cast<uint8_t>(row[i] - above[i]);
        }
        break;
    case PngFilter::Average:
        for (size_t i = 0; i < lead; ++i) {
            out[i] = static_cast<uint8_t>(row[i] - (above[i] >> 1));
        }
        for (size_t i = lead; i < count; ++i) {
            // The sum is formed as int, so its carry survives the halving: 200 and 100 average to
            // 150.
            out[i] = static_cast<uint8_t>(row[i] - ((row[i - pixel] + above[i]) >> 1));
        }
        break;
    case PngFilter::Paeth:
        for (size_t i = 0; i < lead; ++i) {
            // With left and upLeft both zero, the Paeth predictor always yields the byte above.
            out[i] = static_cast<uint8_t>(row[i] - above[i]);
        }
        for (size_t i = lead; i < count; ++i) {
            out[i] = static_cast<uint8_t>(
                row[i] - paethPredictor(row[i - pixel], above[i], above[i - pixel]));
        }
        break;
    }
}

} // namespace

// Only the adaptive path uses candidate_, so it stays empty otherwise.
PngRowFilter::PngRowFilter(size_t rowBytes, size_t pixelBytes, bool adaptive)
    : rowBytes_(rowBytes), pixelBytes_(pixelBytes), adaptive_(adaptive), zeros_(rowBytes, 0),
      candidate_(adaptive ? rowBytes : 0) {}

void PngRowFilter::filterRow(const uint8_t* row, const uint8_t* above, uint8_t* out) {
    if (!adaptive_) {
        out[0] = static_cast<uint8_t>(PngFilter::None);
        std::memcpy(out + 1, row, rowBytes_);
        return;
    }
    if (above == nullptr) {
        above = zeros_.data();
    }
    // The best so far lives in out + 1; a better candidate is copied there.
    applyFilter(PngFilter::None, row, above, rowBytes_, pixelBytes_, out + 1);
    PngFilter best = PngFilter::None;
    uint64_t bestSum = sumOf(out + 1, rowBytes_);
    for (const PngFilter filter :
         {PngFilter::Sub, PngFilter::Up, PngFilter::Average, PngFilter::Paeth}) {
        applyFilter(filter, row, above, rowBytes_, pixelBytes_, candidate_.data());
        const uint64_t sum = sumOf(candidate_.data(), rowBytes_);
        // A strict comparison keeps the earlier filter on a tie, so an all-zero first row stays
        // None.
        if (sum < bestSum) {
            bestSum = sum;
            best = filter;
            std::memcpy(out + 1, candidate_.data(), rowBytes_);
        }
    }
    out[0] = static_cast<uint8_t>(best);
}

// A filter byte above 4 matches no case, so the row is left untouched and the result is false.
bool unfilterRow(uint8_t filter, uint8_t* row, const uint8_t* above, size_t rowBytes,
                 size_t pixelBytes) {
    const size_t lead = pixelBytes < rowBytes ? pixelBytes : rowBytes;
    switch (static_cast<PngFilter>(filter)) {
    case PngFilter::None:
        return true;
    case PngFilter::Sub:
        for (size_t i = lead; i < rowBytes; ++i) {
            // Going left to right matters: the byte one pixel back must already be restored,
            // because the filter took its difference from the original value.
            row[i] = static_cast<uint8_t>(row[i] + row[i - pixelBytes]);
        }
        return true;
    case PngFilter::Up:
        // A missing row above counts as zeros, so there is nothing to add.
        if (above != nullptr) {
            for (size_t i = 0; i < rowBytes; ++i) {
                row[i] = static_cast<uint8_t>(row[i] + above[i]);
            }
        }
        return true;
    case PngFilter::Average:
        if (above == nullptr) {
            for (size_t i = lead; i < rowBytes; ++i) {
                // With zeros above, the average is half the left neighbour, and the first pixel is
                // already correct.
                row[i] = static_cast<uint8_t>(row[i] + (row[i - pixelBytes] >> 1));
            }
            return true;
        }
        for (size_t i = 0; i < lead; ++i) {
            row[i] = static_cast<uint8_t>(row[i] + (above[i] >> 1));
        }
        for (size_t i = lead; i < rowBytes; ++i) {
            row[i] = static_cast<uint8_t>(row[i] + ((row[i - pixelBytes] + above[i]) >> 1));
        }
        return true;
    case PngFilter::Paeth:
        if (above == nullptr) {
            // With nothing above, Paeth predicts from the left: Sub.
            for (size_t i = lead; i < rowBytes; ++i) {
                row[i] = static_cast<uint8_t>(row[i] + row[i - pixelBytes]);
            }
            return true;
        }
        for (size_t i = 0; i < lead; ++i) {
            row[i] = static_cast<uint8_t>(row[i] + above[i]);
        }
        for (size_t i = lead; i < rowBytes; ++i) {
            row[i] = static_cast<uint8_t>(
                row[i] + paethPredictor(row[i - pixelBytes], above[i], above[i - pixelBytes]));
        }
        return true;
    }
    return false;
}

} // namespace xwdhost
