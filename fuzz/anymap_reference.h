// anymap_reference.h: PBM, PGM, PPM and PAM bytes decoded by netpbm's own
// library, the independent reading the anymap reader target compares the
// host's with.
#ifndef XWD_FUZZ_ANYMAP_REFERENCE_H
#define XWD_FUZZ_ANYMAP_REFERENCE_H

#include "host_rows.h"

#include <cstddef>
#include <cstdint>

namespace xwdfuzz {

// The image as the host shows it, from netpbm's samples: a sample v of
// maxval m becomes round(v * 255 / m); PBM and BLACKANDWHITE pixels are
// black or white (a BLACKANDWHITE sample is white from 128 after scaling);
// a PAM is colour when its tuple type starts with RGB, or names none and
// has three samples or more, and grey otherwise, from its first sample;
// alpha and any further samples are dropped. A row of more samples than
// the input has bytes (eight a byte for raw PBM) is refused unread, and so
// is a file where netpbm would take a character other than white space
// for the end of a number, or a PAM header with a control character in a
// line or a number with a sign (the host keeps to the format there). A
// plain raster whose last sample or comment ends the file is read (netpbm
// wants a character after it, the format does not).
RgbPicture readWithNetpbm(const uint8_t* data, size_t size);

// True when a PAM header line (up to and with ENDHDR's) does not fit,
// with its line feed, in the 255 characters netpbm reads of a line at
// once: netpbm takes the rest for a line of its own (a long comment
// becomes a bad key, white space or the line feed after ENDHDR becomes
// samples), a limit of netpbm's and not of the format, so such inputs are
// not judged against it.
bool pamHeaderLineBeyondNetpbm(const uint8_t* data, size_t size);

} // namespace xwdfuzz

#endif // XWD_FUZZ_ANYMAP_REFERENCE_H
