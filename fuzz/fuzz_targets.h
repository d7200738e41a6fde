// fuzz_targets.h: the bodies of the fuzz targets, one function per target.
//
// Each takes one input as libFuzzer hands it over, runs the filter on it as
// a careful host would and aborts (a crash to the fuzzer) on any broken
// promise; it returns 0. The same functions replay kept inputs in the
// ordinary test suite, so a fixed fault stays fixed in every build.
#ifndef XWD_FUZZ_TARGETS_H
#define XWD_FUZZ_TARGETS_H

#include <cstddef>
#include <cstdint>

namespace xwdfuzz {

// fltInfo on the input as an open in-memory file.
int fuzzInfo(const uint8_t* data, size_t size);

// fltLoad on the input as a named file, with a host that checks every row.
int fuzzLoad(const uint8_t* data, size_t size);

// The X11 row converter on a header (the first 100 bytes, as a file holds
// them) and the stored rows that follow it.
int fuzzRowConverter(const uint8_t* data, size_t size);

// The plane combiner on planes and lengths taken from the input.
int fuzzPlaneCombine(const uint8_t* data, size_t size);

// A valid X11 layout drawn from the input, loaded with the filter and
// compared with libX11's reading (needs libX11: built apart from the other
// bodies, see sources.cmake).
int fuzzXlibDifferential(const uint8_t* data, size_t size);

// The host's PNG reader, both paths, against libpng (needs libpng and the
// host library, like the bodies below: built apart, see sources.cmake).
int fuzzPngReader(const uint8_t* data, size_t size);

// The host's anymap reader against netpbm's library.
int fuzzAnymapReader(const uint8_t* data, size_t size);

// Standard input spooled from a pipe that ends after the input.
int fuzzPipeSpool(const uint8_t* data, size_t size);

// The web module's entry points, natively, over its in-memory files (built
// with the web module's own kernel, so never in one program with the others).
int fuzzWebModule(const uint8_t* data, size_t size);

// The glycin loader's D-Bus peer over a socket pair, the input the bytes
// (and descriptors) its client sends (POSIX only).
int fuzzDbusPeer(const uint8_t* data, size_t size);

} // namespace xwdfuzz

#endif // XWD_FUZZ_TARGETS_H
