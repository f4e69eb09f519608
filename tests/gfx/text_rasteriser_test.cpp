// Text images through the text rasteriser the system installs: what reaches the rasteriser, and
// how its 3x rendering becomes the coverage map.
#include <gtest/gtest.h>

#include <string>

#include "block_rasteriser.h"
#include "gfx/text.h"

namespace {

// Installs the block rasteriser for each test and removes it afterwards; because of the check in
// TearDown, each test must delete every font it creates.
struct RasteriserTest : testing::Test {
    BlockRasteriser rasteriser;
    void SetUp() override { setTextRasteriser(&rasteriser); }
    void TearDown() override {
        setTextRasteriser(nullptr);
        EXPECT_EQ(rasteriser.openFonts, 0) << "every font opened was closed through the rasteriser";
    }
};

// Runs without the fixture, so it relies on no rasteriser being left installed. Text creation then
// still returns an image, empty, and that image must still be released.
TEST(TextRasteriser, WithoutOneThereIsNoFontAndTextIsEmpty) {
    ASSERT_EQ(activeTextRasteriser(), nullptr);
    EXPECT_EQ(createGameFont("\xBA\xDA\xCC\xE5", 16, false), nullptr);
    lmfIMAGE_TEXT* text = lmfImageCreateText(nullptr, "abc", 0xFFFFFF, false);
    EXPECT_EQ(text->width, 0);
    EXPECT_EQ(text->height, 0);
    lmfImageRelease(text);
}

TEST_F(RasteriserTest, FaceNamesArriveAsUtf8CutTo31Bytes) {
    const struct {
        std::string faceGbk;
        std::string family;
    } cases[] = {
        {"\xBA\xDA\xCC\xE5", "\xE9\xBB\x91\xE4\xBD\x93"},  // 黑体
        {std::string(40, 'A'), std::string(31, 'A')},
        {"", ""},
    };
    // A face longer than 31 bytes is cut to its first 31. An empty face still yields a font and
    // reaches the rasteriser as an empty family.
    for (const auto& c : cases) {
        GameFont* font = createGameFont(c.faceGbk.c_str(), 12, false);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(rasteriser.lastFamily, c.family) << "face " << c.faceGbk;
        deleteGameFont(font);
    }
}

TEST_F(RasteriserTest, ThreeTimesRenderingDownsamplesToTheCoverageMap) {
    GameFont* font = createGameFont("\xBA\xDA\xCC\xE5", 10, false);
    // "A", a space and 黑: blocks 5, 5 and 10 pixels wide at the font's size.
    lmfIMAGE_TEXT* text = lmfImageCreateText(font, "A \xBA\xDA", 0xFFFFFF, false);
    EXPECT_EQ(rasteriser.lastText, U"A \u9ED1");
    // The rasteriser is asked for a 3x rendering, and each pixel of the map stands for a 3x3 block
    // of it.
    EXPECT_EQ(rasteriser.lastScale, 3);
    // The width is 5 + 5 + 10 = 20, and the height is the font size, 10.
    ASSERT_EQ(text->width, 20);
    ASSERT_EQ(text->height, 10);
    for (int32_t y = 0; y < text->height; ++y)
        for (int32_t x = 0; x < text->width; ++x) {
            // Block glyphs ink their 3x3 cells fully and read 255; the space covers columns 5 to 9
            // and reads 0.
            const uint8_t expected = x >= 5 && x < 10 ? 0 : 255;
            ASSERT_EQ(text->pixels[y * text->width + x], expected) << "at " << x << "," << y;
        }
    lmfImageRelease(text);
    deleteGameFont(font);
}

TEST_F(RasteriserTest, BitsShorterThanClaimedLeaveTheMapEmpty) {
    // The rasteriser now hands back fewer bits than the size it states. The map keeps the 10x10
    // size of two 5-wide glyphs but stays all zero.
    rasteriser.shortBits = true;
    GameFont* font = createGameFont("x", 10, false);
    lmfIMAGE_TEXT* text = lmfImageCreateText(font, "AB", 0xFFFFFF, false);
    ASSERT_EQ(text->width, 10);
    ASSERT_EQ(text->height, 10);
    for (int32_t i = 0; i < text->width * text->height; ++i) ASSERT_EQ(text->pixels[i], 0) << "at " << i;
    lmfImageRelease(text);
    deleteGameFont(font);
}

}  // namespace
