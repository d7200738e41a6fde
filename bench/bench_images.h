// bench_images.h: the images the benchmarks load, composed in memory.
//
// Every case is a 4096 x 4096 image in one of the layouts real X servers
// and writers produce. Pixel bytes are pseudo-random: no decoder path
// depends on their values, and random bytes keep any accidental
// data-dependent shortcut from flattering a result.
#ifndef XWD_BENCH_BENCH_IMAGES_H
#define XWD_BENCH_BENCH_IMAGES_H

#include "xwd_builder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace xwdbench {

constexpr uint32_t kImageSide = 4096;

enum class ImageKind {
    X11Z32Lsb, // ZPixmap, depth 24 in 32-bit pixels, LSBFirst, standard masks
    X11Z24Msb, // ZPixmap, 24-bit pixels, MSBFirst
    X11Z16Msb, // ZPixmap, 16-bit 5-6-5 pixels, MSBFirst
    X11Z8,     // ZPixmap, 8-bit pixels and a 256-entry colour map
    X11Z1,     // ZPixmap, 1-bit, the LSBFirst bit order of x86 servers
    X11XY8,    // XYPixmap, 8 planes and a 256-entry colour map
    X11XY24,   // XYPixmap, 24 planes, standard masks
    X10Z8,     // X10 format Z, 8 planes
    X10XY8,    // X10 format XY, 8 planes
};

struct ImageCase {
    ImageKind kind;
    const char* name;        // short name used in benchmark names
    const char* description; // for the results table
};

// Every case, in the order the results list them; the first is the
// reference the others are measured against.
const std::vector<ImageCase>& imageCases();

// The whole file of `kind`, header to last pixel byte.
xwdtest::Bytes composeImage(ImageKind kind);

} // namespace xwdbench

#endif // XWD_BENCH_BENCH_IMAGES_H
