// targets.h: what each benchmark case is held to.
//
// A load of 32-bit LSBFirst rows must keep at least half of memcpy's
// throughput; every other ZPixmap-like layout must load within twice, and
// 24 planes within four times, the time of that 32-bit load; a 32-bit save
// within twice its time. Cases without a line here are reported without a
// target.
#ifndef XWD_BENCH_TARGETS_H
#define XWD_BENCH_TARGETS_H

#include <string>

namespace xwdbench {

// The case the others are timed against.
inline const char* const kReferenceCase = "load/x11_z32_lsb";

enum class TargetKind {
    None,
    OfMemcpyAtLeast,      // throughput / memcpy throughput >= limit
    TimesReferenceAtMost, // time / reference time <= limit
};

struct Target {
    TargetKind kind = TargetKind::None;
    double limit = 0;
};

Target targetFor(const std::string& caseName);

} // namespace xwdbench

#endif // XWD_BENCH_TARGETS_H
