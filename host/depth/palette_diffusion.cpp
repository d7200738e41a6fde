#include "depth/palette_diffusion.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace xwdhost {

namespace {

constexpr uint32_t kRemembered = uint32_t{1} << 16;
constexpr float kKept = 15.0f / 16;
constexpr float kLargeErrorPassed = 0.8f;
constexpr float kUnseenError = 2.0f; // squared, in channel levels
constexpr float kLowest = -25.0f;
constexpr float kHighest = 280.0f;

int squared(int value) {
    return value * value;
}

// The usual gap of a palette: the mean distance between an entry and its
// nearest neighbour, which a colour between two entries falls into. An
// error larger than that is mostly a colour the palette lacks.
float usualSquaredError(const std::vector<int>& red, const std::vector<int>& green,
                        const std::vector<int>& blue) {
    if (red.size() < 2) {
        return 255.0f * 255.0f * 3;
    }
    double total = 0;
    for (size_t i = 0; i < red.size(); ++i) {
        int closest = INT_MAX;
        for (size_t j = 0; j < red.size(); ++j) {
            if (j != i) {
                closest =
                    std::min(closest, squared(red[i] - red[j]) + squared(green[i] - green[j]) +
                                          squared(blue[i] - blue[j]));
            }
        }
        total += std::sqrt(static_cast<double>(closest));
    }
    const double mean = total / static_cast<double>(red.size());
    return static_cast<float>(mean * mean);
}

int level(float value) {
    return std::clamp(static_cast<int>(std::lround(value)), 0, 255);
}

} // namespace

PaletteDiffusion::PaletteDiffusion(uint32_t width, const Palette& palette)
    : width_(width), current_(width + 2), next_(width + 2), remembered_(kRemembered) {
    for (const Colour& colour : palette) {
        red_.push_back(colour.red);
        green_.push_back(colour.green);
        blue_.push_back(colour.blue);
    }
    largeError_ = usualSquaredError(red_, green_, blue_);
    distances_.resize(palette.size());
}

// The entry nearest the colour (the first of equally near ones): every
// distance, then the least, in two loops the compiler can vectorise.
uint8_t PaletteDiffusion::search(int red, int green, int blue) {
    const size_t count = red_.size();
    int best = INT_MAX;
    for (size_t i = 0; i < count; ++i) {
        distances_[i] =
            squared(red - red_[i]) + squared(green - green_[i]) + squared(blue - blue_[i]);
        best = std::min(best, distances_[i]);
    }
    size_t chosen = 0;
    while (distances_[chosen] != best) {
        ++chosen;
    }
    return static_cast<uint8_t>(chosen);
}

uint8_t PaletteDiffusion::nearest(int red, int green, int blue) {
    const uint32_t key = (static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(green) << 8 |
                          static_cast<uint32_t>(blue)) +
                         1;
    Remembered& slot = remembered_[(key * 2654435761u) >> 16 & (kRemembered - 1)];
    if (slot.key != key) {
        slot = Remembered{key, search(red, green, blue)};
    }
    return slot.index;
}

void PaletteDiffusion::mapPixel(const Colour& colour, uint32_t x, int step, uint8_t* indices) {
    // A sixteenth of the carried error is dropped, so that small ones do
    // not build up; a large one is passed on in part, and one too small to
    // see not at all (which keeps flat areas flat).
    const Error& carried = current_[x + 1];
    const float redShift = carried.red * kKept;
    const float greenShift = carried.green * kKept;
    const float blueShift = carried.blue * kKept;
    const float size = redShift * redShift + greenShift * greenShift + blueShift * blueShift;
    float ratio = 1.0f;
    if (size < kUnseenError) {
        ratio = 0.0f;
    } else if (size > largeError_) {
        ratio = kLargeErrorPassed;
    }
    // A little past the ends of a channel, so that a dark or light area
    // near the edge of the palette is dithered too, not cut off in bands.
    const float red =
        std::clamp(static_cast<float>(colour.red) + redShift * ratio, kLowest, kHighest);
    const float green =
        std::clamp(static_cast<float>(colour.green) + greenShift * ratio, kLowest, kHighest);
    const float blue =
        std::clamp(static_cast<float>(colour.blue) + blueShift * ratio, kLowest, kHighest);
    const uint8_t index = nearest(level(red), level(green), level(blue));
    indices[x] = index;
    const Error error{(red - static_cast<float>(red_[index])) / 16,
                      (green - static_cast<float>(green_[index])) / 16,
                      (blue - static_cast<float>(blue_[index])) / 16};
    auto spread = [&error](Error& to, float weight) {
        to.red += error.red * weight;
        to.green += error.green * weight;
        to.blue += error.blue * weight;
    };
    // Slot x + 1 is pixel x; ahead is the next pixel in this row's
    // direction.
    const uint32_t ahead = x + 1 + static_cast<uint32_t>(step);
    const uint32_t behind = x + 1 - static_cast<uint32_t>(step);
    spread(current_[ahead], 7);
    spread(next_[behind], 3);
    spread(next_[x + 1], 5);
    spread(next_[ahead], 1);
}

void PaletteDiffusion::mapRow(const Colour* colours, uint8_t* indices) {
    if (leftToRight_) {
        for (uint32_t x = 0; x < width_; ++x) {
            mapPixel(colours[x], x, 1, indices);
        }
    } else {
        for (uint32_t x = width_; x-- > 0;) {
            mapPixel(colours[x], x, -1, indices);
        }
    }
    current_.swap(next_);
    std::fill(next_.begin(), next_.end(), Error{});
    leftToRight_ = !leftToRight_;
}

void PaletteDiffusion::restart() {
    std::fill(current_.begin(), current_.end(), Error{});
    std::fill(next_.begin(), next_.end(), Error{});
    leftToRight_ = true;
}

} // namespace xwdhost
