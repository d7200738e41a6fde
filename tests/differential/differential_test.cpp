// Random valid X11 layouts, each loaded with the filter and compared pixel
// by pixel with libX11's reading of the same bytes. The cases come from
// fixed seeds, so a failure repeats; XWD_DIFFERENTIAL_CASES=N runs N cases
// (the long mode) and XWD_DIFFERENTIAL_SEED moves the first seed. The
// differential fuzzer's kept inputs are replayed too.
#include "layout_generator.h"
#include "xlib_comparison.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr uint64_t kDefaultCases = 10000;
constexpr uint64_t kDefaultSeed = 0x5EED0000;
// Limits the detailed reports only; later mismatches still fail the test through the final count.
constexpr int kShownMismatches = 10;

// An unset or empty variable gives the fallback. Base 0 accepts decimal, 0x hexadecimal and
// leading-zero octal; text that does not start with a number gives 0, not the fallback.
uint64_t fromEnvironment(const char* name, uint64_t fallback) {
    const char* text = std::getenv(name);
    return text == nullptr || *text == '\0' ? fallback : std::strtoull(text, nullptr, 0);
}

TEST(XlibDifferential, RandomLayoutsLoadAsLibX11ReadsThem) {
    const uint64_t cases = fromEnvironment("XWD_DIFFERENTIAL_CASES", kDefaultCases);
    const uint64_t firstSeed = fromEnvironment("XWD_DIFFERENTIAL_SEED", kDefaultSeed);
    uint64_t matched = 0;
    uint64_t notValid = 0;
    int shown = 0;
    for (uint64_t i = 0; i < cases; ++i) {
        // Each case has its own seed, so one failure can be repeated alone by setting the first
        // seed to the reported number and the case count to 1.
        xwddiff::SeededChoices choices(firstSeed + i);
        const xwddiff::Comparison comparison =
            xwddiff::compareWithXlib(xwddiff::generateDump(choices));
        if (comparison.verdict == xwddiff::Verdict::Match) {
            ++matched;
        } else if (comparison.verdict == xwddiff::Verdict::NotValid) {
            // Layouts counted here were not compared as matching or differing, so they are kept
            // apart from mismatches and checked on their own below.
            ++notValid;
        } else if (shown++ < kShownMismatches) {
            ADD_FAILURE() << "seed " << firstSeed + i << ": " << comparison.detail;
        }
    }
    std::printf("%llu of %llu random layouts match libX11 (%.1f %%), %llu not valid\n",
                static_cast<unsigned long long>(matched), static_cast<unsigned long long>(cases),
                100.0 * static_cast<double>(matched) / static_cast<double>(cases),
                static_cast<unsigned long long>(notValid));
    EXPECT_EQ(notValid, 0u) << "the generator made layouts libX11 refuses";
    // Mismatches are in neither count, so even one makes the sum fall short.
    EXPECT_EQ(matched + notValid, cases);
}

// Stream buffer iterators take the bytes raw, without skipping whitespace. A file that cannot be
// opened gives an empty vector.
std::vector<uint8_t> readInput(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

TEST(XlibDifferential, FuzzerInputsKeptInTheTreeStillMatch) {
    size_t replayed = 0;
    for (const char* kept : {"corpus", "regressions"}) {
        const std::filesystem::path folder =
            std::filesystem::path(XWD_FUZZ_DIR) / kept / "xlib_differential";
        std::error_code error;
        // With an error code, a folder that cannot be opened yields an empty range instead of
        // throwing, so one of the two may be absent.
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            if (!entry.is_regular_file() || entry.path().filename().string()[0] == '.') {
                continue;
            }
            const std::vector<uint8_t> input = readInput(entry.path());
            // The file's bytes take the place of the seed in steering the same generator, so a
            // change to how it draws its choices changes which layout a kept input stands for.
            xwddiff::InputChoices choices(input.data(), input.size());
            const xwddiff::Comparison comparison =
                xwddiff::compareWithXlib(xwddiff::generateDump(choices));
            // Unlike the random test, this accepts inputs judged not valid; only a real difference
            // fails.
            EXPECT_NE(comparison.verdict, xwddiff::Verdict::Mismatch)
                << entry.path() << ": " << comparison.detail;
            ++replayed;
        }
    }
    // Without this, missing or empty folders would let the test pass having compared nothing.
    EXPECT_GT(replayed, 0u) << "the fuzzer's corpus is kept in fuzz/corpus/xlib_differential";
}

} // namespace
