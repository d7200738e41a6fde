// The probe's verdict on the first bytes of a file: not XWD, XWD with its
// fixed header not all in, or a header the filter describes.
#include "xwd/xwd_probe.h"

#include "xwd_builder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using xwdhost::ProbeVerdict;

// Loaded at the first call and shared by the cases after it.
const xwdhost::FilterLibrary& filter() {
    static const xwdhost::FilterLibrary library(XWD_FILTER_PATH);
    return library;
}

struct Start {
    const char* name;
    xwdtest::Bytes bytes;
    // Must not exceed bytes.size(), as the probe is given only the pointer and this count.
    size_t kept; // bytes of `bytes` the probe sees
    ProbeVerdict verdict;
    bool offered; // what passesXwdProbe says
};

// Four by two, like x10() below: the HeaderComplete branch of the test expects that size from
// both.
xwdtest::Bytes x11() {
    return xwdtest::x11File(xwdtest::x11Header(4, 2), {{0, 0, 0}}, xwdtest::Bytes(8, 0));
}

xwdtest::Bytes x10() {
    return xwdtest::x10File(xwdtest::x10Header(4, 2, 1), {}, xwdtest::Bytes(8, 0));
}

xwdtest::Bytes wrongVersion() {
    xwdtest::Bytes bytes = x11();
    // The low byte of the big-endian version word, so 7 becomes 8 and the rest of the header stays
    // valid.
    bytes[7] = 8;
    return bytes;
}

class Probe : public testing::TestWithParam<Start> {};

TEST_P(Probe, GivesTheVerdict) {
    const Start& start = GetParam();
    const xwdhost::XwdProbe probe = xwdhost::probeXwd(filter(), start.bytes.data(), start.kept);
    EXPECT_EQ(probe.verdict, start.verdict);
    EXPECT_EQ(xwdhost::passesXwdProbe(filter(), start.bytes.data(), start.kept), start.offered);
    // Chosen by the expected verdict, so a wrong one still has the details of the right one
    // checked.
    switch (start.verdict) {
    case ProbeVerdict::HeaderComplete:
        EXPECT_EQ(probe.info.width, 4);
        EXPECT_EQ(probe.info.height, 2);
        break;
    case ProbeVerdict::NeedsMoreBytes:
        EXPECT_EQ(probe.failure.kind(), xwdhost::FailureKind::Broken);
        EXPECT_NE(std::string(probe.failure.what()), "");
        break;
    case ProbeVerdict::NotXwd:
        EXPECT_NE(std::string(probe.failure.what()), "");
        break;
    }
}

// NeedsMoreBytes alone does not settle whether a file is offered: with 8 bytes the size and
// version words are both in and it is, with 4 or none it is not. HeaderComplete needs just the
// fixed header, 100 bytes or 40, without colour map or pixels.
INSTANTIATE_TEST_SUITE_P(
    Starts, Probe,
    testing::Values(Start{"x11_whole", x11(), x11().size(), ProbeVerdict::HeaderComplete, true},
                    Start{"x11_fixed_header", x11(), 100, ProbeVerdict::HeaderComplete, true},
                    Start{"x11_cut_in_header", x11(), 60, ProbeVerdict::NeedsMoreBytes, true},
                    Start{"x11_two_words", x11(), 8, ProbeVerdict::NeedsMoreBytes, true},
                    Start{"x11_one_word", x11(), 4, ProbeVerdict::NeedsMoreBytes, false},
                    Start{"nothing", x11(), 0, ProbeVerdict::NeedsMoreBytes, false},
                    Start{"x10_fixed_header", x10(), 40, ProbeVerdict::HeaderComplete, true},
                    Start{"x10_cut_in_header", x10(), 20, ProbeVerdict::NeedsMoreBytes, true},
                    Start{"zeros", xwdtest::Bytes(100, 0), 100, ProbeVerdict::NotXwd, false},
                    Start{"other_version", wrongVersion(), 100, ProbeVerdict::NotXwd, false}),
    [](const testing::TestParamInfo<Start>& info) { return std::string(info.param.name); });

} // namespace
