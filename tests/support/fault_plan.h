// fault_plan.h: making the host fail on purpose.
//
// Test programs built with the fault kernel (xwdkernel_faults) and the
// counted filter core (xwdfilter_core_counted) link this in: it answers
// the kernel's and the allocator's question before every open, seek, read,
// write, palette and allocation. Each such call is a numbered point; a test
// arms one point to fail (or to move fewer bytes) and then checks what the
// filter made of it. It also counts live filter buffers and their peak.
#ifndef XWD_TESTS_FAULT_PLAN_H
#define XWD_TESTS_FAULT_PLAN_H

#include <cstdint>
#include <vector>

namespace xwdtest {

enum class FaultPoint { Open, Seek, Read, Write, Palette, Allocation };
constexpr int kFaultPointCount = 6;
const char* faultPointName(FaultPoint point);

enum class FaultKind {
    Fail,     // the call fails: no handle, no seek, no palette, no buffer, no byte moved
    MoveLess, // a read or write moves half of what it was asked (fails for 1 byte)
};

// Forgets counts and trace and disarms; live buffers are kept counting.
void resetFaultPlan();
// Makes the k-th call (counted from 1 since the last reset) of `point` fail.
void armFault(FaultPoint point, uint64_t k, FaultKind kind);

bool faultFired();
uint64_t callsOf(FaultPoint point);
// Every call since the last reset, in order.
std::vector<FaultPoint> faultTrace();
// How many calls were made when the armed fault fired (its place in the trace).
uint64_t callsWhenFired();

// Filter buffers not yet released, their bytes, and the most bytes live at
// once since resetPeakBytes.
int64_t liveBuffers();
uint64_t liveBytes();
uint64_t peakBytes();
void resetPeakBytes();

} // namespace xwdtest

#endif // XWD_TESTS_FAULT_PLAN_H
