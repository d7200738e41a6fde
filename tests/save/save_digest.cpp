// Saves host bitmaps of every depth at every depth of both generations and
// prints a line per file written: the status, the size and a digest of its
// bytes. Two builds that print the same lines wrote every file alike, so
// that a build for another machine (another byte order, another word size)
// can be held to this machine's files.
//
// usage: xwd_save_digest
#include "load_harness.h"
#include "save_host.h"

#include <cinttypes>
#include <cstdio>
#include <string>

namespace {

// FNV-1a, 64 bits: any changed byte changes the digest.
uint64_t digestOf(const xwdtest::Bytes& bytes) {
    uint64_t value = 0xCBF29CE484222325ull;
    for (const uint8_t byte : bytes) {
        value = (value ^ byte) * 0x100000001B3ull;
    }
    return value;
}

} // namespace

int main() {
    const int32_t depths[] = {1, 4, 8, 16, 24, 32};
    const int32_t formats[] = {FMT_XWD_X11, FMT_XWD_X10};
    for (const int32_t bits : depths) {
        for (const int32_t format : formats) {
            for (const int32_t saved : depths) {
                const xwdtest::OutputPath out("digest.xwd");
                xwdtest::SaveHost host(xwdtest::patternImage(13, 5, bits));
                const int32_t status = host.save(out.path(), format, saved);
                const xwdtest::Bytes written =
                    out.exists() ? xwdtest::readWholeFile(out.path()) : xwdtest::Bytes{};
                std::printf("%d-bit bitmap, %s at %d bits: status %d, %zu bytes, %016" PRIx64 "\n",
                            bits, format == FMT_XWD_X11 ? "X11" : "X10", saved, status,
                            written.size(), digestOf(written));
            }
        }
    }
    return 0;
}
