// ppm_picture.h: binary PPM pictures (P6, 8 bits a channel), as the tests'
// expected images and the tool's and hosts' outputs are stored.
#ifndef XWD_TESTS_PPM_PICTURE_H
#define XWD_TESTS_PPM_PICTURE_H

#include <cstdint>
#include <string>
#include <vector>

namespace xwdtest {

struct PpmPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb; // width * height pixels of R, G, B
};

// The picture in the file at `path`; an empty picture (width 0) when the
// file cannot be read or is no 8-bit P6 of as many bytes as it announces.
PpmPicture readPpm(const std::string& path);

// The folder of X10 fixtures, each NAME.xwd beside its expected NAME.ppm,
// sorted by name.
std::vector<std::string> x10FixtureNames(const std::string& folder);

} // namespace xwdtest

#endif // XWD_TESTS_PPM_PICTURE_H
