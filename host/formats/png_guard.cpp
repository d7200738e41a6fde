/*
 * Runs each libpng read call behind its own jump point. On an error, recordPngError saves the
 * message and jumps back into the guard that made the call, which then returns false. The caller
 * can pass the saved message to throwPngError.
 */
#include "formats/png_guard.h"

#include <csetjmp>
#include <cstdio>
#include <stdexcept>

namespace xwdhost {

// The only functions of the host that setjmp: nothing here has a
// destructor for longjmp to skip.
// NOLINTBEGIN(cert-err52-cpp)

void recordPngError(png_structp png, png_const_charp message) {
    auto* errors = static_cast<PngErrors*>(png_get_error_ptr(png));
    if (errors != nullptr) {
        // Longer messages are cut to 255 characters and stay terminated.
        std::snprintf(errors->message, sizeof errors->message, "%s", message);
    }
    // libpng does not allow an error handler to return.
    png_longjmp(png, 1);
}

void ignorePngWarning(png_structp png, png_const_charp message) {
    (void)png;
    (void)message;
}

bool guardedReadInfo(png_structp png, png_infop info) {
    // setjmp gives 0 at first and 1 after a jump. The jump point dies with this frame, so each
    // guard must set its own.
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_read_info(png, info);
    return true;
}

bool guardedUpdateInfo(png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_read_update_info(png, info);
    return true;
}

bool guardedReadRow(png_structp png, png_bytep row) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_read_row(png, row, nullptr);
    return true;
}

bool guardedReadImage(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_read_image(png, rows);
    return true;
}

// NOLINTEND(cert-err52-cpp)

void throwPngError(const PngErrors& errors, const std::string& what) {
    throw std::runtime_error(what + ": " +
                             (errors.message[0] != 0 ? errors.message : "libpng failed"));
}

} // namespace xwdhost
