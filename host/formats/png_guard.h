// png_guard.h: libpng's error handling made safe for C++.
//
// libpng reports errors by longjmp to a point set with setjmp. Jumping over
// C++ objects with destructors is undefined, so every libpng call that can
// fail goes through one of the small functions here, which set the jump
// point, make the call and hold nothing but plain values. The message
// libpng gave is kept in the PngErrors record, which the caller turns into
// an exception once it is back in ordinary C++.
#ifndef XWD_HOST_PNG_GUARD_H
#define XWD_HOST_PNG_GUARD_H

#include <png.h>

#include <string>

namespace xwdhost {

struct PngErrors {
    char message[256] = {};
};

// libpng callbacks that record the message (errors) or drop it (warnings).
void recordPngError(png_structp png, png_const_charp message);
void ignorePngWarning(png_structp png, png_const_charp message);

// Each returns false when libpng reported an error.
bool guardedReadInfo(png_structp png, png_infop info);
bool guardedUpdateInfo(png_structp png, png_infop info);
bool guardedReadRow(png_structp png, png_bytep row);
bool guardedReadImage(png_structp png, png_bytepp rows);

// Throws std::runtime_error with what libpng said, after `what`.
[[noreturn]] void throwPngError(const PngErrors& errors, const std::string& what);

} // namespace xwdhost

#endif // XWD_HOST_PNG_GUARD_H
