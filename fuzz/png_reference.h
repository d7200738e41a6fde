// png_reference.h: PNG bytes decoded by libpng's own row interface, the
// independent reading the PNG reader target compares the host's with.
#ifndef XWD_FUZZ_PNG_REFERENCE_H
#define XWD_FUZZ_PNG_REFERENCE_H

#include "host_rows.h"

#include <cstddef>
#include <cstdint>

namespace xwdfuzz {

// Every kind of image as 8-bit red, green, blue: palette indices through
// PLTE (an index past its end is black), grey widened, 16-bit samples cut
// to their high byte, alpha and tRNS dropped. These are the host's
// reductions, made here by libpng's transforms.
//
// Damage after the last image row is tolerated, as browsers do: once
// every pixel of the image is decoded, nothing that follows matters (the
// rest of the zlib stream, its Adler-32, the CRC of the IDAT chunk that
// holds the last row's bytes, later chunks, IEND or its absence). libpng
// checks those while it reads the last row, so when it fails the image is
// decoded twice, into buffers filled first with 0x00 and then with 0xFF:
// a pixel libpng wrote is the same in both, one it never reached is not.
// Equal buffers mean the failure came after the last pixel, and the
// picture counts as read (marked damagedAfterLastRow). Such damage the
// host may refuse instead, never read with other pixels: an inflater reads
// ahead of the bytes it hands out (ISA-L asks for input past the last
// row's bits, and meets invalid data past them while completing the row,
// unable to place it), so damage right after the last row can reach it.
// The damaged-file test of tests/untrusted holds xwdconv to reading the
// common cases. libpng reads its input in blocks that may reach past what
// the host needs; past the end of the input it gets padding, 0x00 in the
// first decoding and 0xFF in the second, so a picture the real bytes
// complete is the same in both, and one that needed more is not. That
// holds for files that are not interlaced: the host reads interlaced ones
// with libpng too, in the same blocks, so one that ends inside its IDAT
// data, however late, is refused (the chunk's length promises bytes the
// file does not have).
//
// A window smaller than 32 KiB that the zlib header declares is not
// enforced, on the host or here: a back-reference beyond it that stays
// inside deflate's 32 KiB and the bytes already inflated reads as deflate
// defines it. A larger window (CINFO above 7) is refused by both.
//
// libpng asks for more input whenever zlib has used up what it was given,
// even when zlib already holds the last row's bits, and first checks the
// CRC of the IDAT chunk that holds them and the next chunk's header; zlib
// itself goes on past the last row's bytes in the same call (into the next
// block's header, say) and fails there before libpng sees the row. So
// when both decodings fail, zlib inflates the first run of IDAT chunks
// once more, a byte at a time, and stops at the byte that completes the
// rows: what follows is never read. Every IDAT it used up before that
// must be whole and have its right CRC. Those rows, deflated afresh into
// one IDAT after the file's chunks before its image data, are decoded by
// libpng, and that picture counts as read.
//
// A chunk before IDAT that runs past the end of the input is refused
// before libpng sees it (libpng would allocate it whole first).
//
// An image whose rows need more bytes than deflate can make from `size`
// bytes is refused unread: no file that short holds it.
RgbPicture readWithLibpng(const uint8_t* data, size_t size);

// Deflate makes at most 1032 bytes of each byte it reads; the slack
// covers the zlib header and a block's first codes.
constexpr uint64_t kMostInflation = 1032;
constexpr uint64_t kInflationSlack = 1024;

} // namespace xwdfuzz

#endif // XWD_FUZZ_PNG_REFERENCE_H
