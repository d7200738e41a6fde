/*
 * Finds the target of a benchmark case by exact name in a fixed table.
 */
#include "targets.h"

#include <map>

namespace xwdbench {

Target targetFor(const std::string& caseName) {
    // Built once, on the first call; later calls only read it.
    static const std::map<std::string, Target> targets = {
        {"load/x11_z32_lsb", {TargetKind::OfMemcpyAtLeast, 0.5}},
        {"load/x11_z24_msb", {TargetKind::TimesReferenceAtMost, 2.0}},
        {"load/x11_z16_msb", {TargetKind::TimesReferenceAtMost, 2.0}},
        {"load/x11_z8", {TargetKind::TimesReferenceAtMost, 2.0}},
        {"load/x11_z1", {TargetKind::TimesReferenceAtMost, 2.0}},
        {"load/x10_z8", {TargetKind::TimesReferenceAtMost, 2.0}},
        {"load/x11_xy24", {TargetKind::TimesReferenceAtMost, 4.0}},
        {"save/x11_z32_lsb", {TargetKind::TimesReferenceAtMost, 2.0}},
    };
    const auto found = targets.find(caseName);
    // An unlisted name, even "load/x11_z8" with a suffix, yields kind None and limit 0, so check
    // kind before using limit.
    return found == targets.end() ? Target{} : found->second;
}

} // namespace xwdbench
