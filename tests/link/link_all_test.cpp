// Every library in one program: the shared helpers exist once and follow one rule everywhere.
#include <gtest/gtest.h>

#include <climits>

#include "gfx/transform.h"
#include "res/arith.h"
#include "res/member_name.h"
#include "res/rect.h"
#include "sound/sound.h"

TEST(LinkAll, MulDivHasOneRuleForGraphicsAndSound) {
    // The most negative 32-bit result fits; one past it does not.
    EXPECT_EQ(mulDiv(-65536, 32768, 1), INT32_MIN);
    EXPECT_EQ(mulDiv(65536, 32768, 1), -1);
    EXPECT_EQ(mulDiv(-3, 1, 2), -2) << "halves round away from zero";
    // Sound volumes go through the same function: 50% is -1500 hundredths of a decibel.
    EXPECT_EQ(soundVolumeFromPercent(50), -1500);
}

TEST(LinkAll, MemberNameCheck) {
    for (const char* bad : {"", ".", "..", "a/b", "../x"}) EXPECT_FALSE(isSafeMemberFileName(bad)) << bad;
    EXPECT_FALSE(isSafeMemberFileName(std::string_view("a\0b", 3)));
    for (const char* good : {"...", "..png", "   a.   ", "a\\b"}) EXPECT_TRUE(isSafeMemberFileName(good)) << good;
}

TEST(LinkAll, RectangleRules) {
    const lmfRECT a{0, 0, 10, 10}, b{5, 5, 20, 20}, empty{3, 3, 3, 9};
    EXPECT_EQ(rectUnion(a, b), (lmfRECT{0, 0, 20, 20}));
    EXPECT_EQ(rectUnion(empty, b), b);
    EXPECT_EQ(rectIntersect(a, b), (lmfRECT{5, 5, 10, 10}));
    EXPECT_EQ(rectIntersect(a, lmfRECT{10, 0, 12, 5}), lmfRECT{});
}
