// xwd_picture.h: what the GIMP plug-in does with XWD files, apart from
// talking to GIMP: a file into a picture target (a GIMP image, or a plain
// GEGL buffer where GIMP is not there), a drawable's buffer into a file,
// and the failures as the text a user is shown.
#ifndef XWD_GIMP_XWD_PICTURE_H
#define XWD_GIMP_XWD_PICTURE_H

#include "gegl_rows.h"
#include "save_choice.h"
#include "xwdhost.h"

#include <cstdint>
#include <functional>
#include <string>

namespace xwdgimp {

// Decodes `path` with the filter into `target`, row by row. Throws
// XwdError with the filter's reason.
void loadPicture(const xwdhost::FilterLibrary& filter, const std::string& path,
                 PictureTarget& target);

// The window name an X11 file carries; empty when it has none.
std::string windowNameOf(const std::string& path);

// The window name as the image's comment: valid UTF-8, as GIMP's comment
// must be; empty when there is none.
std::string windowComment(const std::string& path);

// A preview's size: the file's, brought within `longest` pixels on its
// longer side, keeping the proportions (at least one pixel each way).
void previewSize(uint32_t width, uint32_t height, uint32_t longest, uint32_t& previewWidth,
                 uint32_t& previewHeight);

// The size a picture target keeps `shape` at: the file's, or a preview's
// of at most `previewLongest` pixels a side when that is not 0.
void keptSize(const PictureShape& shape, uint32_t previewLongest, uint32_t& width,
              uint32_t& height);

// A palette as GIMP's colour maps hold it: red, green, blue bytes.
std::string paletteBytes(const xwdhost::Palette& palette);

// Writes the drawable's rows to `path`. Indexed drawables keep their
// indices and palette unless a depth is chosen; other drawables get the
// smallest depth that holds them exactly, as xwdconv does. Throws XwdError.
void saveDrawable(const xwdhost::FilterLibrary& filter, const DrawableRows& drawable,
                  const std::string& path, const SaveChoice& choice);

// Runs `work`; a failure becomes its message in `message` (false).
bool attempt(const std::function<void()>& work, std::string& message);

} // namespace xwdgimp

#endif // XWD_GIMP_XWD_PICTURE_H
