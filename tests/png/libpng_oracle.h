// libpng_oracle.h: PNG files written and read by libpng's own row
// interface, the second opinion on what the host writes and reads.
#ifndef XWD_TESTS_LIBPNG_ORACLE_H
#define XWD_TESTS_LIBPNG_ORACLE_H

#include <cstdint>
#include <string>
#include <vector>

namespace pngtest {

struct PngKind {
    int colourType = 2; // PNG_COLOR_TYPE_*
    int bitDepth = 8;
    bool interlaced = false;
};

// A decoded image: 8-bit red, green, blue, rows top first.
struct RgbRows {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;
    PngKind kind; // as the file's header says
};

// Reads `path` with libpng, every kind expanded to 8-bit RGB (16-bit
// samples keep their high byte, alpha is dropped). Empty with `error`
// set when libpng refuses the file.
RgbRows readWithLibpng(const std::string& path, std::string& error);

// Writes rows given in the file's own form (PNG row bytes, unfiltered),
// with every filter allowed. `palette` is red, green, blue triples;
// `idatBytes` (if not 0) the size of the IDAT chunks.
bool writeWithLibpng(const std::string& path, uint32_t width, uint32_t height, const PngKind& kind,
                     const std::vector<std::vector<uint8_t>>& rows,
                     const std::vector<uint8_t>& palette = {}, size_t idatBytes = 0);

// pngcheck's verdict on the file: true when it finds nothing wrong.
bool pngcheckAccepts(const std::string& path);

} // namespace pngtest

#endif // XWD_TESTS_LIBPNG_ORACLE_H
