// Sixteen host threads loading and saving different files at once,
// hundreds of calls in all: each result must be the one a single thread
// gets. The filter keeps no state between calls and the kernel guards its
// tables, so nothing may differ; under ThreadSanitizer nothing may race
// either.
#include "hardening_fixtures.h"
#include "load_harness.h"
#include "save_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using xwdtest::Bytes;
using xwdtest::LoadOutcome;

constexpr int kThreads = 16;
// 16 threads times 40 make 640 calls, 320 of them loads.
constexpr int kCallsPerThread = 40; // loads and saves, alternately
constexpr uint64_t kLargestRealFile = 1u << 20;

// More files than threads, so that threads meet on different files.
std::vector<xwdtest::NamedFile> threadFiles() {
    std::vector<xwdtest::NamedFile> files = xwdtest::craftedLoadFiles();
    for (uint32_t i = 0; i < kThreads; ++i) {
        // Sizes and colour counts grow with i, from 10 by 5 with 2 colours to 115 by 20 with 17,
        // so results mixed up between threads would differ in more than their pixels.
        XwdHeaderX11 header = xwdtest::x11Header(10 + 7 * i, 5 + i);
        header.ncolors = 2 + i;
        // The entries of a map are all one colour; its length is what differs between files.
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

// memcmp also covers any padding and unused fields of the info structure, so equality needs both
// outcomes to have started from the same bytes there.
bool sameOutcome(const LoadOutcome& a, const LoadOutcome& b) {
    return a.infoStatus == b.infoStatus && std::memcmp(&a.info, &b.info, sizeof a.info) == 0 &&
           a.status == b.status && a.paletteEntries == b.paletteEntries && sameRows(a, b);
}

struct SaveCase {
    int32_t width, bits, format, requestedBits, rowOrder;
};

// Bitmaps of every saved depth, of different sizes, to either generation.
std::vector<SaveCase> threadSaves() {
    const int32_t depths[] = {1, 4, 8, 16, 24, 32};
    std::vector<SaveCase> saves;
    // Each field follows its own cycle of i: widths run from 3 to 78, depths repeat after six, and
    // parity picks the format, so 1, 8 and 24 bits go to X11 and 4, 16 and 32 to X10. Each third
    // bitmap, from the first on, is bottom-up.
    for (int32_t i = 0; i < kThreads; ++i) {
        const int32_t bits = depths[i % 6];
        const int32_t format = i % 2 == 0 ? FMT_XWD_X11 : FMT_XWD_X10;
        saves.push_back({3 + 5 * i, bits, format, bits, i % 3 == 0 ? ROW_ORDER_BOTTOM_UP : 0});
    }
    return saves;
}

struct SaveOutcome {
    int32_t status = 0;
    Bytes file;
    bool operator==(const SaveOutcome& other) const {
        return status == other.status && file == other.file;
    }
};

// Builds its own host and image on each call, so threads share no bitmap here. The file is read
// before it is removed, and a caller can pass the same path again.
SaveOutcome saveTo(const SaveCase& save, const std::string& path) {
    xwdtest::SaveHost host(xwdtest::patternImage(save.width, 4, save.bits), save.rowOrder);
    SaveOutcome outcome;
    outcome.status = host.save(path, save.format, save.requestedBits);
    outcome.file = xwdtest::readWholeFile(path);
    std::remove(path.c_str());
    return outcome;
}

// The calling thread first does each load and save alone and keeps the results; the threads then
// repeat them and compare. Results, files and paths stay unchanged until the joins, so the threads
// read them without a lock.
TEST(Threads, SixteenThreadsLoadAndSaveLikeOne) {
    const std::vector<xwdtest::NamedFile> files = threadFiles();
    const std::vector<SaveCase> saves = threadSaves();
    std::vector<std::string> paths;
    std::vector<LoadOutcome> loadedAlone;
    for (const xwdtest::NamedFile& file : files) {
        paths.push_back(xwdtest::writeTempFile(file.bytes));
        loadedAlone.push_back(xwdtest::loadPath(paths.back()));
    }
    std::vector<SaveOutcome> savedAlone;
    std::transform(
        saves.begin(), saves.end(), std::back_inserter(savedAlone),
        [](const SaveCase& save) { return saveTo(save, xwdtest::writeTempFile({}, "alone.xwd")); });

    std::atomic<int> waiting{kThreads};
    // One list per thread, made before the threads start, so that each adds to its own without a
    // lock; they are read after the joins.
    std::vector<std::vector<std::string>> mismatches(kThreads);
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<std::string>& mine = mismatches[static_cast<size_t>(t)];
            const std::string output = xwdtest::writeTempFile({}, "thread.xwd");
            // Start together, so that the calls overlap from the first.
            waiting.fetch_sub(1);
            while (waiting.load() > 0) {
                std::this_thread::yield();
            }
            for (int i = 0; i < kCallsPerThread; ++i) {
                // The step of 17 moves a thread through the lists, while in one round the 16
                // threads take consecutive picks. With 25 files, thread 3 in round 2 has 3 + 2 *
                // 17 = 37 and loads file 12. For the 16 bitmaps the step amounts to 1: thread 2 in
                // round 3 has 53 and saves bitmap 5.
                const size_t pick =
                    static_cast<size_t>(t) + static_cast<size_t>(i) * (kThreads + 1);
                if (i % 2 == 0) {
                    const size_t f = pick % files.size();
                    if (!sameOutcome(xwdtest::loadPath(paths[f]), loadedAlone[f])) {
                        mine.push_back("loaded " + files[f].name);
                    }
                } else {
                    const size_t s = pick % saves.size();
                    if (!(saveTo(saves[s], output) == savedAlone[s])) {
                        mine.push_back("saved bitmap " + std::to_string(s));
                    }
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        for (const std::string& what : mismatches[static_cast<size_t>(t)]) {
            ADD_FAILURE() << "thread " << t << " " << what << " differently";
        }
    }
    for (const std::string& path : paths) {
        std::remove(path.c_str());
    }
}

} // namespace
