// The kept inputs of the fuzz targets over the host's outside doors (the
// PNG and anymap readers against libpng and netpbm, standard input spooled
// from a pipe), replayed through the same bodies in every build.
#include "fuzz_targets.h"
#include "kept_inputs.h"

#include <gtest/gtest.h>

namespace {

TEST(UntrustedReplay, PngReader) {
    xwdtest::replayKeptInputs(XWD_FUZZ_DIR, "png_reader", xwdfuzz::fuzzPngReader);
}

TEST(UntrustedReplay, AnymapReader) {
    xwdtest::replayKeptInputs(XWD_FUZZ_DIR, "anymap_reader", xwdfuzz::fuzzAnymapReader);
}

TEST(UntrustedReplay, PipeSpool) {
    xwdtest::replayKeptInputs(XWD_FUZZ_DIR, "pipe_spool", xwdfuzz::fuzzPipeSpool);
}

} // namespace
