// Code pages: GBK and Shift-JIS against UTF-8, and where a conversion stops.
#include <gtest/gtest.h>

#include "text/codepage.h"

namespace {

TEST(CodePage, GbkRoundTripAndUnencodableCharacter) {
    const std::string gbk = "\xD6\xD0\xCE\xC4 ok";  // 中文 ok
    std::string utf8;
    ASSERT_TRUE(gbkToUtf8(gbk, utf8));
    EXPECT_EQ(utf8, "中文 ok");
    std::string back;
    ASSERT_TRUE(utf8ToGbk(utf8, back));
    EXPECT_EQ(back, gbk);

    size_t failedAt = 0;
    // The conversion stops at the emoji: failedAt is 2, after "a" and "b", and back keeps only
    // that converted prefix.
    EXPECT_FALSE(utf8ToGbk("ab😀c", back, &failedAt)) << "GBK holds no emoji";
    EXPECT_EQ(failedAt, 2u);
    EXPECT_EQ(back, "ab");
}

TEST(CodePage, Utf32ReplacesInvalidBytes) {
    // The literal is split so that the hex escape ends at D0 and does not take the A as one more
    // hex digit.
    EXPECT_EQ(gbkToUtf32("\xD6\xD0" "A"), std::u32string(U"中A"));
    // An invalid GBK byte does not stop the UTF-32 conversion; it becomes U+FFFD.
    EXPECT_EQ(gbkToUtf32("A\xFF"), std::u32string(U"A\uFFFD"));
    std::string sjis;
    ASSERT_TRUE(convertText("ディスク", codePageEncoding(kCodePageUtf8), codePageEncoding(kCodePageShiftJis), sjis));
    EXPECT_EQ(sjis, "\x83\x66\x83\x42\x83\x58\x83\x4E");
}

}  // namespace
