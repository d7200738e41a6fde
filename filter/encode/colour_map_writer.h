// colour_map_writer.h: the colour map that follows the header of a new file,
// built from the host's palette block.
#ifndef XWD_FILTER_COLOUR_MAP_WRITER_H
#define XWD_FILTER_COLOUR_MAP_WRITER_H

#include "../boundary/host_api.h"

// Each writes, right after its header, one entry per colour that the
// requested depth calls for (none for X11 above 8 bits): entry i takes
// palette entry i, carries pixel i + 1, and holds each 8-bit intensity v as
// the 16-bit intensity v * 257 (v in both bytes). Returns FLT_OK, FLT_ERR_MEMORY,
// FLT_ERR_WRITE, FLT_ERR_DEPTH for an unsupported requested depth, or
// FLT_ERR_ARGUMENT when a map is due and `paletteBlock` is NULL.
int32_t writeColourMapX11(const SaveRequest* request, FileHandle file,
                          const PaletteBlock* paletteBlock);
int32_t writeColourMapX10(const SaveRequest* request, FileHandle file,
                          const PaletteBlock* paletteBlock);

#endif // XWD_FILTER_COLOUR_MAP_WRITER_H
