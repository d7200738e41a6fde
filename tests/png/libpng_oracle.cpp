/*
 * Reads and writes PNG files through libpng so that tests can compare the host's results with an
 * independent implementation. Each direction opens the file, creates the libpng structs, and hands
 * them to a helper that sets the jump point and makes the calls that follow. An error stores its
 * message in a string and jumps back into the helper, which returns false, so the structs and the
 * file are released in one place either way. A separate check runs the pngcheck program and looks
 * only at its exit status.
 */
#include "libpng_oracle.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

namespace pngtest {

// libpng reports errors by longjmp: the functions that set the jump point
// hold only plain values.
// NOLINTBEGIN(cert-err52-cpp)

namespace {

void recordError(png_structp png, png_const_charp message) {
    // The error pointer is the std::string given when the struct was created, so that string must
    // outlive the struct.
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    *error = message;
    // libpng does not allow an error handler to return; the 1 is what setjmp then yields in the
    // helper.
    png_longjmp(png, 1);
}

// Without a handler of its own, libpng would print warnings to stderr.
void ignoreWarning(png_structp, png_const_charp) {}

bool readRows(png_structp png, png_infop info, RgbRows& image, std::vector<png_bytep>& rows) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_read_info(png, info);
    // Size and kind are taken before png_read_update_info, which changes the info to describe the
    // converted rows.
    image.width = png_get_image_width(png, info);
    image.height = png_get_image_height(png, info);
    image.kind.colourType = png_get_color_type(png, info);
    image.kind.bitDepth = png_get_bit_depth(png, info);
    image.kind.interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    // Each conversion acts only on the kinds it concerns, and together they leave three bytes per
    // pixel: a 2-bit grey of 2 becomes 170, then 170, 170, 170.
    png_set_palette_to_rgb(png);
    png_set_expand_gray_1_2_4_to_8(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    image.rgb.assign(size_t{image.width} * image.height * 3, 0);
    rows.resize(image.height);
    // The row pointers point into the one buffer, which must not be resized after this. For 37 x
    // 5, rows start 111 bytes apart in 555.
    png_bytep start = image.rgb.data();
    for (png_bytep& row : rows) {
        row = start;
        start += size_t{image.width} * 3;
    }
    png_read_image(png, rows.data());
    // Reading on to IEND also reports damage that lies after the image data.
    png_read_end(png, nullptr);
    return true;
}

bool writeRows(png_structp png, png_infop info, uint32_t width, uint32_t height,
               const PngKind& kind, std::vector<png_bytep>& rows,
               const std::vector<uint8_t>& palette, size_t idatBytes) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    if (idatBytes != 0) {
        png_set_compression_buffer_size(png, idatBytes);
    }
    png_set_IHDR(png, info, width, height, kind.bitDepth, kind.colourType,
                 kind.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> entries;
    // An incomplete triple at the end is ignored: 7 bytes give two entries.
    for (size_t i = 0; i + 2 < palette.size(); i += 3) {
        entries.push_back({palette[i], palette[i + 1], palette[i + 2]});
    }
    if (!entries.empty()) {
        png_set_PLTE(png, info, entries.data(), static_cast<int>(entries.size()));
    }
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    return true;
}

} // namespace

RgbRows readWithLibpng(const std::string& path, std::string& error) {
    RgbRows image;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = "cannot open " + path;
        return image;
    }
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, recordError, ignoreWarning);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    std::vector<png_bytep> rows;
    if (!readRows(png, info, image, rows)) {
        // A failure can come after the header was stored, so the partial image is dropped.
        image = RgbRows{};
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return image;
}

bool writeWithLibpng(const std::string& path, uint32_t width, uint32_t height, const PngKind& kind,
                     const std::vector<std::vector<uint8_t>>& rows,
                     const std::vector<uint8_t>& palette, size_t idatBytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    std::string error;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, recordError, ignoreWarning);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    std::vector<png_bytep> pointers;
    pointers.reserve(rows.size());
    for (const std::vector<uint8_t>& row : rows) {
        // libpng asks for non-const pointers but only reads the rows when writing.
        pointers.push_back(const_cast<png_bytep>(row.data()));
    }
    const bool written = writeRows(png, info, width, height, kind, pointers, palette, idatBytes);
    png_destroy_write_struct(&png, &info);
    // fclose stands first so that it runs even after a failed write; it also reports buffered
    // bytes that could not be stored.
    return std::fclose(file) == 0 && written;
}

// NOLINTEND(cert-err52-cpp)

bool pngcheckAccepts(const std::string& path) {
    const std::string command = "pngcheck -q '" + path + "' >/dev/null 2>&1";
    // If pngcheck is not installed the shell's status is not zero, so the result is false as well.
    return std::system(command.c_str()) == 0;
}

} // namespace pngtest
