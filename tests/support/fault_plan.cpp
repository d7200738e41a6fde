/*
 * Numbers the calls reported by the kernel and the allocator, records them in a trace and makes
 * one armed call fail or move less. Both kinds of call ask allowance(), which compares the call's
 * number with the armed one; the test's functions set and read the same process-wide Plan under
 * its mutex. Numbers run from the last resetFaultPlan, so a reset normally comes before arming.
 */
#include "fault_plan.h"

#include "allocation_hooks.h"
#include "fault_points.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace xwdtest {

namespace {

// Room before each counted buffer for its size, keeping the buffer aligned
// as malloc aligns.
constexpr size_t kSizeRoom = 16;

// point, k and kind count only while armed is set. The live counters span resets, because a buffer
// may be allocated before one and released after it.
struct Plan {
    std::mutex lock;
    uint64_t calls[kFaultPointCount] = {};
    std::vector<FaultPoint> trace;
    bool armed = false;
    FaultPoint point = FaultPoint::Open;
    uint64_t k = 0;
    FaultKind kind = FaultKind::Fail;
    bool fired = false;
    uint64_t callsWhenFired = 0;
    int64_t liveBuffers = 0;
    uint64_t liveBytes = 0;
    uint64_t peakBytes = 0;
};

// Built on first use, so it is ready even for a call made during static initialisation.
Plan& plan() {
    static Plan shared;
    return shared;
}

// Runs `work` on the plan under its lock and returns what it returns.
template <typename Work> auto withPlan(Work work) {
    // The mutex is not recursive, so work must not call withPlan again. The plain auto return type
    // makes a copy, so no reference into the plan outlives the lock.
    Plan& p = plan();
    std::lock_guard<std::mutex> guard(p.lock);
    return work(p);
}

int64_t allowance(FaultPoint point, int64_t asked) {
    return withPlan([&](Plan& p) {
        // Calls are counted and traced even when nothing is armed. With Read, k 3 and MoveLess
        // armed, the third read asking for 100 gets 50; fired then lets all later calls through
        // whole.
        const uint64_t call = ++p.calls[static_cast<int>(point)];
        p.trace.push_back(point);
        if (!p.armed || p.fired || point != p.point || call != p.k) {
            return asked;
        }
        p.fired = true;
        // The call is already in the trace, so this counts it too: a fault on the seventh call
        // gives 7, which is index 6 in the trace.
        p.callsWhenFired = p.trace.size();
        return p.kind == FaultKind::MoveLess ? asked / 2 : int64_t{0};
    });
}

void countAllocation(uint64_t size) {
    withPlan([&](Plan& p) {
        ++p.liveBuffers;
        p.liveBytes += size;
        if (p.liveBytes > p.peakBytes) {
            p.peakBytes = p.liveBytes;
        }
    });
}

void countRelease(uint64_t size) {
    withPlan([&](Plan& p) {
        --p.liveBuffers;
        p.liveBytes -= size;
    });
}

FaultPoint pointOf(KernelService service) {
    switch (service) {
    case KERNEL_SERVICE_OPEN:
        return FaultPoint::Open;
    case KERNEL_SERVICE_SEEK:
        return FaultPoint::Seek;
    case KERNEL_SERVICE_READ:
        return FaultPoint::Read;
    case KERNEL_SERVICE_WRITE:
        return FaultPoint::Write;
    case KERNEL_SERVICE_PALETTE:
        // Leaves the switch for the return below, which also gives any value outside the listed
        // services a result.
        break;
    }
    return FaultPoint::Palette;
}

} // namespace

const char* faultPointName(FaultPoint point) {
    static const char* const names[kFaultPointCount] = {"open",  "seek",    "read",
                                                        "write", "palette", "allocation"};
    return names[static_cast<int>(point)];
}

void resetFaultPlan() {
    withPlan([](Plan& p) {
        std::memset(p.calls, 0, sizeof p.calls);
        p.trace.clear();
        p.armed = false;
        p.fired = false;
        p.callsWhenFired = 0;
    });
}

void armFault(FaultPoint point, uint64_t k, FaultKind kind) {
    withPlan([&](Plan& p) {
        p.armed = true;
        p.point = point;
        p.k = k;
        p.kind = kind;
        // Allows another fault after one has fired, but the counts go on: after 5 reads, a k of 3
        // for Read is never met without a reset.
        p.fired = false;
    });
}

bool faultFired() {
    return withPlan([](const Plan& p) { return p.fired; });
}

uint64_t callsOf(FaultPoint point) {
    return withPlan([&](const Plan& p) { return p.calls[static_cast<int>(point)]; });
}

std::vector<FaultPoint> faultTrace() {
    return withPlan([](const Plan& p) { return p.trace; });
}

uint64_t callsWhenFired() {
    return withPlan([](const Plan& p) { return p.callsWhenFired; });
}

int64_t liveBuffers() {
    return withPlan([](const Plan& p) { return p.liveBuffers; });
}

uint64_t liveBytes() {
    return withPlan([](const Plan& p) { return p.liveBytes; });
}

uint64_t peakBytes() {
    return withPlan([](const Plan& p) { return p.peakBytes; });
}

void resetPeakBytes() {
    // Starts from what is live now, not from 0, so the peak is never below the bytes still held.
    withPlan([](Plan& p) { p.peakBytes = p.liveBytes; });
}

} // namespace xwdtest

extern "C" int64_t kernelFaultAllowance(KernelService service, int64_t asked) {
    return xwdtest::allowance(xwdtest::pointOf(service), asked);
}

extern "C" void* fltTestAllocate(uint64_t size) {
    // Asking for 1 makes both kinds of fault refuse the buffer, as 1 / 2 is 0 too.
    if (xwdtest::allowance(xwdtest::FaultPoint::Allocation, 1) < 1) {
        return nullptr;
    }
    uint8_t* block =
        static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size) + xwdtest::kSizeRoom));
    if (block == nullptr) {
        return nullptr;
    }
    // The size goes at the start of the block and the caller gets the address 16 bytes on, so
    // fltTestRelease can find the size without being told it.
    std::memcpy(block, &size, sizeof size);
    xwdtest::countAllocation(size);
    return block + xwdtest::kSizeRoom;
}

extern "C" void fltTestRelease(void* buffer) {
    if (buffer == nullptr) {
        return;
    }
    // free needs the address malloc gave, 16 bytes before the buffer. Only buffers from
    // fltTestAllocate may come here, and the size must be read before the block is freed.
    uint8_t* block = static_cast<uint8_t*>(buffer) - xwdtest::kSizeRoom;
    uint64_t size;
    std::memcpy(&size, block, sizeof size);
    xwdtest::countRelease(size);
    std::free(block);
}
