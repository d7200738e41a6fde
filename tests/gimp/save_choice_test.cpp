#include "save_choice.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace {

using xwdgimp::rememberedChoice;
using xwdgimp::SaveChoice;

SaveChoice fromText(const std::string& text) {
    return rememberedChoice(text.data(), text.size());
}

SaveChoice fromRaw(int32_t depth, int32_t x10) {
    const std::array<int32_t, 2> words{depth, x10};
    std::array<unsigned char, sizeof words> bytes{};
    std::memcpy(bytes.data(), words.data(), sizeof words);
    return rememberedChoice(bytes.data(), bytes.size());
}

TEST(SaveChoice, EveryDepthComesBackFromItsText) {
    for (const xwdgimp::DepthChoice& depth : xwdgimp::kDepths) {
        for (const bool x10 : {false, true}) {
            const SaveChoice kept = fromText(xwdgimp::rememberedText({depth.bits, x10}));
            EXPECT_EQ(kept.depth, depth.bits) << depth.nick;
            EXPECT_EQ(kept.x10, x10) << depth.nick;
        }
    }
}

TEST(SaveChoice, TextNamesTheDepthByItsNick) {
    EXPECT_EQ(xwdgimp::rememberedText({0, false}), "depth=auto x10=0");
    EXPECT_EQ(xwdgimp::rememberedText({8, true}), "depth=8 x10=1");
}

TEST(SaveChoice, NamedFieldsInAnyOrderWithOthersPassedOver) {
    const SaveChoice kept = fromText("later=yes x10=1\ndepth=4");
    EXPECT_EQ(kept.depth, 4);
    EXPECT_TRUE(kept.x10);
    // a terminating NUL, as a C string stored whole has
    const char withNul[] = "depth=16 x10=0";
    EXPECT_EQ(rememberedChoice(withNul, sizeof withNul).depth, 16);
}

TEST(SaveChoice, TheRawStructOfEarlierReleasesIsRead) {
    const SaveChoice kept = fromRaw(8, 1);
    EXPECT_EQ(kept.depth, 8);
    EXPECT_TRUE(kept.x10);
    EXPECT_EQ(fromRaw(32, 0).depth, 32);
}

TEST(SaveChoice, AnythingElseGivesTheDefaults) {
    struct Case {
        const char* why;
        SaveChoice kept;
    };
    const std::array<Case, 8> cases = {{
        {"a depth no dialog offers", fromText("depth=12 x10=0")},
        {"a depth by bits, not nick, out of the table", fromText("depth=2")},
        {"x10 neither 0 nor 1", fromText("depth=8 x10=yes")},
        {"no known field", fromText("colour=blue")},
        {"empty", fromText("")},
        {"raw, a depth out of the table", fromRaw(12, 0)},
        {"raw, x10 neither 0 nor 1", fromRaw(8, 7)},
        {"raw of another size", fromText(std::string("\x08\0\0\0", 4))},
    }};
    for (const Case& c : cases) {
        EXPECT_EQ(c.kept.depth, 0) << c.why;
        EXPECT_FALSE(c.kept.x10) << c.why;
    }
    EXPECT_EQ(rememberedChoice(nullptr, 0).depth, 0);
}

TEST(SaveChoice, DepthsAreFoundByNickAndBits) {
    ASSERT_NE(xwdgimp::depthOfNick("24"), nullptr);
    EXPECT_EQ(xwdgimp::depthOfNick("24")->bits, 24);
    EXPECT_STREQ(xwdgimp::depthOfBits(0)->nick, "auto");
    EXPECT_EQ(xwdgimp::depthOfNick("2"), nullptr);
    EXPECT_FALSE(xwdgimp::isSaveDepth(2));
    EXPECT_TRUE(xwdgimp::isSaveDepth(16));
}

} // namespace
