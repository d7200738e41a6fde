// Sixteen host threads loading different files at once, hundreds of calls
// in all: each result must be the one a single thread gets. The filter
// keeps no state between calls and the kernel guards its tables, so
// nothing may differ; under ThreadSanitizer nothing may race either.
#include "hardening_fixtures.h"
#include "load_harness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using xwdtest::Bytes;
using xwdtest::LoadOutcome;

constexpr int kThreads = 16;
constexpr int kLoadsPerThread = 40;
constexpr uint64_t kLargestRealFile = 1u << 20;

// More files than threads, so that threads meet on different files.
std::vector<xwdtest::NamedFile> threadFiles() {
    std::vector<xwdtest::NamedFile> files = xwdtest::craftedLoadFiles();
    for (uint32_t i = 0; i < kThreads; ++i) {
        XwdHeaderX11 header = xwdtest::x11Header(10 + 7 * i, 5 + i);
        header.ncolors = 2 + i;
        std::vector<xwdtest::Rgb16> colours(header.ncolors, xwdtest::Rgb16{0x1234, 0x5678, 0x9ABC});
        Bytes pixels(uint64_t{header.bytes_per_line} * header.pixmap_height);
        for (size_t p = 0; p < pixels.size(); ++p) {
            pixels[p] = static_cast<uint8_t>(p * (i + 3));
        }
        files.push_back({"8-bit " + std::to_string(i), xwdtest::x11File(header, colours, pixels)});
    }
    xwdtest::appendRealFiles(&files, XWD_TEST_DATA_DIR, kLargestRealFile);
    return files;
}

bool sameRows(const LoadOutcome& a, const LoadOutcome& b) {
    if (a.rows.size() != b.rows.size()) {
        return false;
    }
    for (size_t i = 0; i < a.rows.size(); ++i) {
        const xwdtest::DeliveredRow& x = a.rows[i];
        const xwdtest::DeliveredRow& y = b.rows[i];
        if (x.bytes != y.bytes || x.flags != y.flags || x.index != y.index || x.count != y.count) {
            return false;
        }
    }
    return true;
}

bool sameOutcome(const LoadOutcome& a, const LoadOutcome& b) {
    return a.infoStatus == b.infoStatus && std::memcmp(&a.info, &b.info, sizeof a.info) == 0 &&
           a.status == b.status && a.paletteEntries == b.paletteEntries && sameRows(a, b);
}

TEST(Threads, SixteenThreadsLoadLikeOne) {
    const std::vector<xwdtest::NamedFile> files = threadFiles();
    std::vector<std::string> paths;
    std::vector<LoadOutcome> alone;
    for (const xwdtest::NamedFile& file : files) {
        paths.push_back(xwdtest::writeTempFile(file.bytes));
        alone.push_back(xwdtest::loadPath(paths.back()));
    }

    std::atomic<int> waiting{kThreads};
    std::vector<std::vector<std::string>> mismatches(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Start together, so that the loads overlap from the first call.
            waiting.fetch_sub(1);
            while (waiting.load() > 0) {
                std::this_thread::yield();
            }
            for (int i = 0; i < kLoadsPerThread; ++i) {
                const size_t f = static_cast<size_t>(t + i * kThreads + i) % files.size();
                if (!sameOutcome(xwdtest::loadPath(paths[f]), alone[f])) {
                    mismatches[static_cast<size_t>(t)].push_back(files[f].name);
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        for (const std::string& name : mismatches[static_cast<size_t>(t)]) {
            ADD_FAILURE() << "thread " << t << " loaded " << name << " differently";
        }
    }
    for (const std::string& path : paths) {
        std::remove(path.c_str());
    }
}

} // namespace
