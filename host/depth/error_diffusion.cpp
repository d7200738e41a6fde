/*
 * Thresholds greys and spreads the rounding errors; rows must come top to bottom, as each call
 * leaves errors for the next.
 */
#include "depth/error_diffusion.h"

#include <algorithm>

namespace xwdhost {

BlackWhiteDiffusion::BlackWhiteDiffusion(uint32_t width)
    : width_(width), current_(width + 2, 0), next_(width + 2, 0) {}

void BlackWhiteDiffusion::diffuseRow(const uint8_t* grey, uint8_t* blackOrWhite) {
    for (uint32_t x = 0; x < width_; ++x) {
        const int32_t wanted = std::clamp(grey[x] * 16 + current_[x + 1], 0, 255 * 16);
        const int32_t chosen = wanted >= 128 * 16 ? 255 * 16 : 0;
        blackOrWhite[x] = chosen != 0 ? 1 : 0;
        // Grey 100 with no error carried in gives 1600, below 2048, so black: error 100, of which
        // 700 sixteenths go right.
        const int32_t error = (wanted - chosen) / 16;
        current_[x + 2] += error * 7;
        next_[x] += error * 3;
        next_[x + 1] += error * 5;
        next_[x + 2] += error * 1;
    }
    current_.swap(next_);
    std::fill(next_.begin(), next_.end(), 0);
}

void BlackWhiteDiffusion::restart() {
    std::fill(current_.begin(), current_.end(), 0);
    std::fill(next_.begin(), next_.end(), 0);
}

} // namespace xwdhost
