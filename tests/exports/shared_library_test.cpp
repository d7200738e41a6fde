// The built plug-in itself, not the static twin the other tests use.
#include "load_harness.h"

#include <gtest/gtest.h>

namespace {

TEST(SharedLibrary, LoadsThroughTheExportedEntryPoints) {
    EXPECT_EQ(DllMain(nullptr, 1, nullptr), 1);
    const XwdHeaderX11 header = xwdtest::x11Header(2, 2);
    const xwdtest::LoadOutcome outcome =
        xwdtest::loadBytes(xwdtest::x11File(header, {}, xwdtest::Bytes{1, 2, 3, 4}));
    EXPECT_EQ(outcome.infoStatus, FLT_OK);
    EXPECT_EQ(outcome.status, FLT_OK);
    ASSERT_EQ(outcome.rows.size(), 2u);
    EXPECT_EQ(outcome.rows[1].bytes[1], 4);
}

} // namespace
