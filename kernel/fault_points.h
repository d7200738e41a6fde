// fault_points.h: where a test build of the kernel lets a test make a host
// service fail or move fewer bytes, so that tests can prove the filter
// survives every failure of its host.
//
// The kernel that hosts use is built without XWD_KERNEL_FAULTS: every
// service then does all it is asked, and these checks compile to nothing.
#ifndef XWD_KERNEL_FAULT_POINTS_H
#define XWD_KERNEL_FAULT_POINTS_H

#include <stdint.h>

typedef enum KernelService {
    KERNEL_SERVICE_OPEN,
    KERNEL_SERVICE_SEEK,
    KERNEL_SERVICE_READ,
    KERNEL_SERVICE_WRITE,
    KERNEL_SERVICE_PALETTE // a palette is about to be made
} KernelService;

#if defined(XWD_KERNEL_FAULTS)
// Supplied by the test program: how much of `asked` (bytes, or 1 for a
// service that moves none) this call may do. `asked` lets it go on as
// usual, less moves fewer bytes, 0 makes it fail.
extern "C" int64_t kernelFaultAllowance(KernelService service, int64_t asked);
#else
inline int64_t kernelFaultAllowance(KernelService service, int64_t asked) {
    (void)service;
    return asked;
}
#endif

#endif // XWD_KERNEL_FAULT_POINTS_H
