// The game font over the installed fonts (the system text rasteriser) and text images made from
// GBK text.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "gfx/gfx_test_util.h"
#include "gfx/text.h"
#include "platform/backend.h"
#include "platform/font.h"

namespace {

constexpr const char* kHeiCharacterGbk = "\xBA\xDA";  // 黑

// Lets unique_ptr release a GameFont through deleteGameFont, so a failed ASSERT later in a test
// still frees the font on the way out.
struct FontDeleter {
    void operator()(GameFont* font) const { deleteGameFont(font); }
};
using FontHandle = std::unique_ptr<GameFont, FontDeleter>;

// The game's text goes through the rasteriser the platform's start-up installs.
struct SystemFont : testing::Test {
    // Each test needs a started platform with the system rasteriser active; a failed ASSERT here
    // ends the test before its body runs.
    void SetUp() override {
        ASSERT_TRUE(platformStart());
        ASSERT_EQ(activeTextRasteriser(), &systemTextRasteriser());
    }
};

// Holds one lmfIMAGE_TEXT for the scope and releases it with lmfImageRelease; operator-> reaches
// the image's width, pixels and coverage fields directly.
struct TextImage {
    lmfIMAGE_TEXT* image;
    explicit TextImage(lmfIMAGE_TEXT* made) : image(made) {}
    ~TextImage() { lmfImageRelease(image); }
    lmfIMAGE_TEXT* operator->() const { return image; }
};

TEST_F(SystemFont, HeiResolvesToAChineseFixedPitchFace) {
    FontHandle font(createGameFont(kGameFontFace, 20, false));
    ASSERT_NE(font, nullptr);
    // The family name goes into the failure message, so the face that was picked shows in the
    // output.
    EXPECT_TRUE(fontIsMonospaced(font.get())) << fontFamily(font.get());
    EXPECT_FALSE(fontSlantIsSynthetic(font.get()));
    TextImage hei(lmfImageCreateText(font.get(), kHeiCharacterGbk, 0xFFFFFF, false));
    // Counts the nonzero coverage bytes over byteSize; more than 20 lit bytes means a glyph was
    // drawn rather than an empty image.
    int lit = 0;
    for (int32_t i = 0; i < hei->byteSize; ++i) lit += hei->pixels[i] != 0;
    EXPECT_GT(lit, 20) << "the Chinese character has a glyph in " << fontFamily(font.get());
}

// The message window lays text out at half the font size per byte.
TEST_F(SystemFont, HalfWidthIsHalfOfFullWidthAtTheGameSizes) {
    // Each size checks the same three images, so a ratio that holds at one size and not another is
    // caught.
    for (int size : {10, 16, 20}) {
        FontHandle font(createGameFont(kGameFontFace, size, false));
        ASSERT_NE(font, nullptr);
        TextImage half(lmfImageCreateText(font.get(), "A", 0xFFFFFF, false));
        TextImage full(lmfImageCreateText(font.get(), kHeiCharacterGbk, 0xFFFFFF, false));
        // This line is 9 bytes long, and each byte counts as half the font size.
        TextImage line(lmfImageCreateText(font.get(), "Ab,\xBA\xDA\xCC\xE5 1", 0xFFFFFF, false));
        EXPECT_EQ(full->width, size) << size;
        EXPECT_EQ(half->width * 2, full->width) << size;
        // Integer arithmetic gives 9 * 10 / 2 = 45, 9 * 16 / 2 = 72 and 9 * 20 / 2 = 90 pixels.
        EXPECT_EQ(line->width, 9 * size / 2) << "9 bytes at " << size;
        // Only a lower bound: the image may be taller than the font size, but never shorter.
        EXPECT_GE(full->height, size) << size;
    }
}

// Empty text gives a zero-width image, and drawing it leaves a 4x4 grey target unchanged at pixel
// (1, 1).
TEST_F(SystemFont, EmptyTextHasWidthZeroAndDrawsNothing) {
    FontHandle font(createGameFont(kGameFontFace, 20, false));
    TextImage empty(lmfImageCreateText(font.get(), "", 0xFFFFFF, false));
    EXPECT_EQ(empty->width, 0);
    lmfIMAGE* target = makeSolid24(4, 4, 0x808080);
    empty->Draw(target, 0, 0, {0, 0, 4, 4}, 0);
    EXPECT_EQ(pixelAt(target, 1, 1), 0x808080u);
    lmfImageRelease(target);
}

TEST_F(SystemFont, CoverageComesFromTheTableAndColourIsSwapped) {
    FontHandle font(createGameFont(kGameFontFace, 20, false));
    // Colour 0x00336699 comes back as 0x996633, with its three bytes in reverse order, and the
    // invert flag is kept.
    TextImage text(lmfImageCreateText(font.get(), "Wg\xBA\xDA", 0x00336699, true));
    EXPECT_EQ(text->colour, 0x996633u);
    EXPECT_TRUE(text->invert);
    // Stride equals width, so coverage is one byte per pixel with no row padding.
    EXPECT_EQ(text->stride, text->width);
    // Every coverage byte must be a value from kCoverageTable, and drawCoverage holds its
    // complement, e.g. 0 becomes 255.
    std::set<int> allowed(std::begin(kCoverageTable), std::end(kCoverageTable));
    for (int32_t i = 0; i < text->byteSize; ++i) {
        ASSERT_TRUE(allowed.count(text->pixels[i])) << "coverage " << int(text->pixels[i]);
        ASSERT_EQ(text->drawCoverage[i], 255 - text->pixels[i]);
    }
}

TEST_F(SystemFont, ItalicIsASlantedRenderingOfTheSameWidth) {
    FontHandle upright(createGameFont(kGameFontFace, 20, false));
    FontHandle italic(createGameFont(kGameFontFace, 20, true));
    ASSERT_NE(italic, nullptr);
    // An italic is accepted either as a synthetic slant or as a different family from the upright
    // face.
    EXPECT_TRUE(fontSlantIsSynthetic(italic.get()) || fontFamily(italic.get()) != fontFamily(upright.get()));
    TextImage a(lmfImageCreateText(upright.get(), "II", 0xFFFFFF, false));
    TextImage b(lmfImageCreateText(italic.get(), "II", 0xFFFFFF, false));
    // The widths and heights must match before the memcmp, which reads a->byteSize bytes from both
    // images.
    ASSERT_EQ(a->width, b->width);
    ASSERT_EQ(a->height, b->height);
    EXPECT_NE(std::memcmp(a->pixels, b->pixels, a->byteSize), 0);
}

TEST_F(SystemFont, UnknownFamilyStillFindsAChineseFace) {
    // A family name that does not exist must still give a usable font from fontOpen.
    GameFont* font = fontOpen("No Such Family 12345", 16, false);
    ASSERT_NE(font, nullptr);
    // At size 16 with a count of 3, the expected width is 3 * 16 + 3 * 8 = 72, and measuring fills
    // no bits.
    const MonoText measured = fontMeasure(font, U"\u9ED1A", 3);
    EXPECT_EQ(measured.width, 3 * 16 + 3 * 8);
    EXPECT_TRUE(measured.bits.empty());
    // The font comes as a raw pointer from fontOpen, so it is closed here by hand with fontClose.
    fontClose(font);
}

}  // namespace
