/*
 * Parses a PPM header field by field from one stream, then takes all that remains as pixels; a
 * separate directory scan gathers fixture names.
 */
#include "ppm_picture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace xwdtest {

namespace {

// The next header number, skipping white space and comments.
bool readHeaderNumber(std::istream& in, uint32_t* value) {
    in >> std::ws;
    while (in.peek() == '#') {
        std::string comment;
        std::getline(in, comment);
        in >> std::ws;
    }
    return static_cast<bool>(in >> *value);
}

} // namespace

PpmPicture readPpm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t maxval = 0;
    // The fields must be read in this order. The last get() consumes just the one separator byte
    // after maxval, since a first pixel byte of 0x20 would also pass for white space.
    if (!(in >> magic) || magic != "P6" || !readHeaderNumber(in, &width) ||
        !readHeaderNumber(in, &height) || !readHeaderNumber(in, &maxval) || maxval != 255 ||
        in.get() == EOF) {
        return {};
    }
    PpmPicture picture;
    picture.rgb.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Widened to 64 bits because 40000 x 40000 x 3 would wrap in 32. Trailing bytes are refused as
    // well as missing ones.
    if (picture.rgb.size() != uint64_t{width} * height * 3) {
        return {};
    }
    picture.width = width;
    picture.height = height;
    return picture;
}

std::vector<std::string> x10FixtureNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".xwd") {
            names.push_back(entry.path().stem().string());
        }
    }
    // Directory iteration order is unspecified.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace xwdtest
