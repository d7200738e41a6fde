// load_host.h: the host side of fltLoad, as an imaging toolkit does it.
//
// fltInfo sizes the bitmap; every row the filter hands over is copied into
// its place in the bitmap, so a load costs what it costs a real host: the
// filter's work plus one store of every decoded byte.
#ifndef XWD_BENCH_LOAD_HOST_H
#define XWD_BENCH_LOAD_HOST_H

#include "host_api.h"

#include <cstdint>
#include <string>
#include <vector>

namespace xwdbench {

struct LoadHost {
    std::string path;
    uint64_t rowBytes = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels; // height * rowBytes, touched before any timing
};

// Sizes a host bitmap from fltInfo on `path`. Returns FLT_OK or the failure.
int32_t prepareLoadHost(LoadHost* host, const std::string& path);

// One fltLoad of the host's file into its bitmap; the palette it made is
// released again. Returns fltLoad's status.
int32_t loadIntoHost(LoadHost* host);

// The same load into `pixels` (height * rowBytes of the host's shape)
// instead of the host's own bitmap.
int32_t loadIntoPixels(const LoadHost& shape, uint8_t* pixels);

} // namespace xwdbench

#endif // XWD_BENCH_LOAD_HOST_H
