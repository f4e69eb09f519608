// The exact arithmetic of alpha, text and transformed drawing, the alpha exchange and cuts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "gfx/screen.h"
#include "gfx/text.h"
#include "gfx/transform.h"
#include "gfx_test_util.h"
#include "res/fatal.h"

namespace {

// Byte c of a packed colour, counting from the low end: for 0x9C3AF1, c = 0 gives 0xF1, 1 gives
// 0x3A and 2 gives 0x9C.
uint32_t channel(uint32_t colour, int c) { return (colour >> (8 * c)) & 0xFF; }

// Draws a one-pixel alpha image (0xAARRGGBB) over a one-pixel destination and returns the result.
uint32_t alphaOver(uint32_t source, uint32_t destination, int32_t transparency) {
    lmfIMAGE_ALPHA* image = makeAlpha(1, 1, [source](int, int) { return source; });
    lmfIMAGE* target = makeSolid24(1, 1, destination);
    // The source rectangle covers the single pixel, so the one result pixel shows the whole blend.
    image->Draw(target, 0, 0, {0, 0, 1, 1}, transparency);
    const uint32_t result = pixelAt(target, 0, 0);
    lmfImageRelease(image);
    lmfImageRelease(target);
    return result;
}

TEST(AlphaDraw, EdgeValues) {
    // With alpha 255 the source term is 255 * 255 / 256 = 254, and the destination term 0 * 0 /
    // 256 adds nothing.
    EXPECT_EQ(alphaOver(0xFFFFFFFF, 0x000000, 0), 0xFEFEFEu) << "opaque white over black is 254";
    EXPECT_EQ(alphaOver(0x00123456, 0xFFFFFF, 0), 0xFFFFFFu) << "alpha 0 is skipped at full strength";
    // At t = 128 the zero alpha is not skipped: a = 0, so the white destination becomes 255 * 255
    // / 256 = 254.
    EXPECT_EQ(alphaOver(0x00123456, 0xFFFFFF, 128), 0xFEFEFEu) << "a translucent sprite darkens by one step";
    // At t = 256 the scaled alpha is 255 * 0 / 256 = 0, and the black destination stays 0 * 255 /
    // 256 = 0.
    EXPECT_EQ(alphaOver(0xFFFFFFFF, 0x000000, 256), 0x000000u) << "256 draws nothing";
    // Each sum passes 255 (0x10 + 0xFF, 0xF0 + 0x80, 0xF0 + 0x40), so each channel clamps to 0xFF.
    EXPECT_EQ(alphaOver(0x00FF8040, 0x10F0F0, -256), 0xFFFFFFu) << "additive saturates";
    EXPECT_EQ(alphaOver(0x00804020, 0x101010, -256), 0x905030u) << "additive ignores alpha, adds in full";
    EXPECT_EQ(alphaOver(0xFF804020, 0x101010, -128), 0x503020u) << "half: 0x10 + 0x40, 0x10 + 0x20, 0x10 + 0x10";
}

// Builds each expected pixel from the reference formula below and compares it with the drawn one,
// over alphas 0, 1, 255 and middle values in both blending modes.
TEST(AlphaDraw, MatchesTheFormulaOnAllAlphasAndTransparencies) {
    const uint32_t sources[] = {0x00FFFFFF, 0x01FFFFFF, 0x7F804020, 0x80FF00FF, 0xFE010203, 0xFFFFFFFF};
    const uint32_t under = 0x9C3AF1;
    for (int t : {0, 1, 7, 64, 128, 200, 255, -1, -100, -256}) {
        for (uint32_t s : sources) {
            const uint32_t alpha = s >> 24;
            uint32_t expected = 0;
            for (int c = 0; c < 3; ++c) {
                const uint32_t sc = channel(s, c), dc = channel(under, c);
                uint32_t value;
                if (t < 0) {
                    // Negative t is additive: alpha plays no part, -t / 256 scales the source and
                    // the sum is clamped at 255.
                    value = std::min(255u, dc + sc * static_cast<uint32_t>(-t) / 256);
                } else {
                    // Positive t scales the alpha by (256 - t) / 256, floored; alpha 0x7F at t =
                    // 64 gives 127 * 192 / 256 = 95.
                    const uint32_t a = t == 0 ? alpha : alpha * (256 - t) / 256;
                    // Only t = 0 with alpha 0 leaves the destination untouched; otherwise the
                    // destination weight (255 - a) / 256 darkens by one step even when a is 0.
                    value = (t == 0 && a == 0) ? dc : sc * a / 256 + dc * (255 - a) / 256;
                }
                expected |= value << (8 * c);
            }
            EXPECT_EQ(alphaOver(s, under, t), expected) << std::hex << "source " << s << std::dec << " t " << t;
        }
    }
}

// Checks that the colour is swapped from GDI order and that each coverage value, thinned by t,
// weights the text colour against the background.
TEST(TextDraw, CoverageColourAndTransparency) {
    auto* text = new lmfIMAGE_TEXT();
    std::unique_ptr<uint8_t[]> coverage(new uint8_t[3]{255, 142, 0});
    text->setCoverage(std::move(coverage), 3, 1);
    text->setColour(0x0000FF, false);  // GDI red
    // The GDI value 0x0000FF keeps red in its low byte; the image holds it as 0xFF0000.
    EXPECT_EQ(text->colour, 0xFF0000u);
    for (int t : {0, 100, 256}) {
        lmfIMAGE* target = makeSolid24(3, 1, 0x204060);
        text->Draw(target, 0, 0, {0, 0, 3, 1}, t);
        for (int x = 0; x < 3; ++x) {
            const uint32_t k0 = x == 0 ? 255 : x == 1 ? 142 : 0;
            // Transparency removes k0 * t / 256 from the coverage: for k0 = 142 and t = 100 that
            // is 55, leaving k = 87; at t = 256 every k is 0.
            const uint32_t k = k0 - k0 * t / 256;
            uint32_t expected = 0;
            for (int c = 0; c < 3; ++c) expected |= ((channel(0xFF0000, c) * k + channel(0x204060, c) * (255 - k)) / 256) << (8 * c);
            EXPECT_EQ(pixelAt(target, x, 0), expected) << "t " << t << " x " << x;
        }
        lmfImageRelease(target);
    }
    // With the second argument true, the ends of the stored coverage come out reversed: 255
    // becomes 0 and 0 becomes 255.
    text->setColour(0xFFFFFF, true);
    EXPECT_EQ(text->drawCoverage[0], 0);
    EXPECT_EQ(text->drawCoverage[2], 255);
    lmfImageRelease(text);
}

TEST(Coverage, DownsamplesThreeByThreeBlocks) {
    // A 6 x 4 picture: the first block holds 5 set samples, the second 9; the last row is alone.
    const uint8_t bits[4] = {0b11011100, 0b10011100, 0b11011100, 0b11100000};
    uint8_t coverage[4] = {};
    // One byte per row, bits read from the highest; each 3 x 3 block becomes one output value, so
    // 6 x 4 samples give 2 x 2 values.
    downsampleCoverage(bits, 1, 6, 4, coverage);
    // Five of nine samples: 5 * 255 / 9 = 141.67, rounded to 142.
    EXPECT_EQ(coverage[0], 142);
    EXPECT_EQ(coverage[1], 255);
    // The first block of the last row has three set samples, and 3 * 255 / 9 = 85.
    EXPECT_EQ(coverage[2], 85) << "rows past the bottom count as empty";
    EXPECT_EQ(coverage[3], 0);
    // Each table entry is n * 255 / 9 rounded to the nearest integer.
    for (int n = 0; n <= 9; ++n) EXPECT_EQ(kCoverageTable[n], static_cast<int>(std::lround(n * 255.0 / 9))) << n;
}

// Every entry is floor(65536 sin i deg). sin i deg is rational for i = 0 and 30 only (0 and 1/2,
// so 0 and 32768 exactly); elsewhere 65536 sin is irrational, and when it lies well clear of an
// integer the floor of a long double evaluation is exact.
TEST(Sine, TableIsTheExactFloor) {
    const long double pi = 3.141592653589793238462643383279502884L;
    for (int i = 0; i < 90; ++i) {
        int64_t expected;
        if (i == 0) {
            expected = 0;
        } else if (i == 30) {
            expected = 32768;
        } else {
            const long double value = 65536.0L * std::sin(static_cast<long double>(i) * pi / 180.0L);
            const long double fraction = value - std::floor(value);
            // Stops the test rather than compare a floor that long double precision cannot settle.
            ASSERT_GT(fraction, 1e-9L) << i << ": too close to an integer for this check";
            ASSERT_LT(fraction, 1 - 1e-9L) << i << ": too close to an integer for this check";
            expected = static_cast<int64_t>(std::floor(value));
        }
        EXPECT_EQ(kSineTable[i], expected) << i << " degrees";
    }
    EXPECT_EQ(sineFixed(30), 32768);
    EXPECT_EQ(sineFixed(150), 32768);
    EXPECT_EQ(sineFixed(-30), -32768);
    EXPECT_EQ(cosineFixed(60), 32768);
}

TEST(Sine, TableAndNormalisation) {
    EXPECT_EQ(kSineTable[0], 0);
    EXPECT_EQ(kSineTable[1], 1143);
    // The table stops at 89 degrees with 65526, yet sineFixed must still give 65536 at 90.
    EXPECT_EQ(kSineTable[89], 65526);
    struct Case {
        int degrees, sine;
    } cases[] = {{-90, -65536}, {450, 65536}, {90, 65536}, {180, 0}, {270, -65536}, {-1, -1143}, {181, -1143},
                 {359, -1143}, {91, 65526}, {-720, 0}, {-271, 65536 - 10}};
    // The cases show angles folded into the first quadrant with a sign: -271 acts as 89 (65526),
    // 181 and 359 as minus sin 1 (-1143), and 91 as sin 89.
    for (const Case& c : cases) EXPECT_EQ(sineFixed(c.degrees), c.sine) << c.degrees;
    EXPECT_EQ(cosineFixed(0), 65536);
    EXPECT_EQ(cosineFixed(90), 0);
    EXPECT_EQ(cosineFixed(-180), -65536);
}

TEST(MulDiv, RoundsHalvesAwayFromZero) {
    EXPECT_EQ(mulDiv(3, 1, 2), 2);
    EXPECT_EQ(mulDiv(-3, 1, 2), -2);
    // 65536 * 65536 is 2^32, past any 32-bit int, so 32768 comes out only if the product is not
    // cut to 32 bits.
    EXPECT_EQ(mulDiv(65536, 65536, 131072), 32768);
    // A zero divisor yields -1.
    EXPECT_EQ(mulDiv(1, 1, 0), -1);
}

TEST(AlphaExchange, GetAlphaDataPadsRows) {
    lmfIMAGE_ALPHA* image = makeAlpha(5, 2, [](int x, int y) { return static_cast<uint32_t>((10 * y + x + 1) << 24); });
    int32_t w = 0, h = 0;
    // With a null buffer only the size is reported: each 5-byte row is padded to 8, so two rows
    // give 16.
    EXPECT_EQ(image->GetAlphaData(nullptr, &w, &h), 16);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 2);
    uint8_t buffer[16];
    // The 0xAA fill lets the test see that the padding bytes are written as 0.
    std::memset(buffer, 0xAA, sizeof buffer);
    EXPECT_EQ(image->GetAlphaData(buffer, nullptr, nullptr), 16);
    // Alphas are 10 * y + x + 1, so the top row holds 1 to 5 and the bottom row 11 to 15.
    const uint8_t expected[16] = {11, 12, 13, 14, 15, 0, 0, 0, 1, 2, 3, 4, 5, 0, 0, 0};  // bottom row first
    EXPECT_EQ(std::memcmp(buffer, expected, 16), 0);
    lmfImageRelease(image);
}

TEST(AlphaExchange, SetAlphaDataDissolvesByMaskAndRestores) {
    lmfIMAGE_ALPHA* image = makeAlpha(3, 1, [](int x, int) { return static_cast<uint32_t>((100 + x) << 24); });
    const uint8_t mask[4] = {10, 50, 200, 0};
    // At level 51, pixels whose mask value is below the level get alpha 0 (masks 10 and 50); the
    // pixel with mask 200 keeps 102.
    image->SetAlphaData(mask, 3, 1, 51);
    // Offsets 3, 7 and 11 are the alpha bytes of the three 4-byte pixels.
    EXPECT_EQ(image->pixels[3], 0);
    EXPECT_EQ(image->pixels[7], 0);
    EXPECT_EQ(image->pixels[11], 102);
    image->SetAlphaData(mask, 3, 1, -5);
    EXPECT_EQ(image->pixels[3], 0) << "a negative level changes nothing";
    // Level 0 brings back the alphas 100 and 101 that level 51 had cleared.
    image->SetAlphaData(mask, 3, 1, 0);
    EXPECT_EQ(image->pixels[3], 100);
    EXPECT_EQ(image->pixels[7], 101);
    lmfImageRelease(image);

    lmfIMAGE* plain = makeSolid24(2, 2, 0);
    // A 24-bit image reports no alpha data, and the SetAlphaData call on it only has to return.
    EXPECT_EQ(plain->GetAlphaData(nullptr, nullptr, nullptr), 0);
    plain->SetAlphaData(mask, 2, 2, 1);
    lmfImageRelease(plain);
}

TEST(Cut, FullSheetComesOutMirrored) {
    // Blue holds x and green holds y, so each cut pixel shows where it came from.
    lmfIMAGE_ALPHA* sheet = makeAlpha(32, 32, [](int x, int y) { return 0xFF000000u | (y << 8) | x; });
    lmfIMAGE_CUT* cut = lmfImageCreateCut(sheet, {0, 0, 32, 32});
    ASSERT_EQ(cut->width, 32);
    ASSERT_EQ(cut->height, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // Rows are stride bytes apart and pixels 4 bytes wide, with blue at byte 0 and green
            // at byte 1.
            const uint8_t* p = cut->pixels + (31 - y) * cut->stride + x * 4;
            ASSERT_EQ(p[1], 31 - y) << "line " << y;
            ASSERT_EQ(p[0], x);
        }
    // A frame of a sheet: line y of the cut is line (Hs - 1 - top - y) of the source.
    lmfIMAGE_CUT* frame = lmfImageCreateCut(sheet, {4, 2, 8, 6});
    // Row 3 is the last stored row of the 4-row frame; it starts at source column 4 and shows
    // green 29.
    const uint8_t* topLeft = frame->pixels + 3 * frame->stride;
    EXPECT_EQ(topLeft[1], 32 - 1 - 2);
    EXPECT_EQ(topLeft[0], 4);
    lmfIMAGE_CUT* outside = lmfImageCreateCut(sheet, {30, 30, 40, 40});
    // The rectangle is 10 wide although only 2 of its columns lie on the 32-wide sheet.
    EXPECT_EQ(outside->width, 10) << "parts outside the sheet stay empty";
    lmfImageRelease(outside);
    lmfImageRelease(frame);
    lmfImageRelease(cut);
    lmfImageRelease(sheet);
}

// A full turn draws like the plain Draw for 24-bit images; a quarter turn turns clockwise.
TEST(DrawTransformed, FullTurnAndQuarterTurn) {
    lmfSCREEN* screen = lmfScreenCreate(3, 3, -1);
    lmfIMAGE* picture = makeImage24(3, 3, [](int x, int y) { return static_cast<uint32_t>(16 * y + x + 1); });
    lmfSPRITE* sprite = screen->AddSprite(0, 0, 1, picture, 0);
    sprite->rotation = 360;
    lmfScreenUpdateArea(screen, nullptr);
    lmfScreenCompose(screen);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(pixelAt(screen, x, y), pixelAt(picture, x, y)) << x << "," << y;
    sprite->rotation = 90;
    lmfRECT all{0, 0, 3, 3};
    // The rotation was set on the field directly, so the whole 3 x 3 screen is marked before
    // composing again.
    lmfScreenInvalidate(screen, &all);
    lmfScreenCompose(screen);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(pixelAt(screen, x, y), pixelAt(picture, y, 2 - x)) << x << "," << y;
    lmfImageRelease(picture);
    lmfImageRelease(screen);
}

TEST(DrawTransformed, AlphaUsesOneFloorAndTextTurnsTheOtherWay) {
    lmfIMAGE* target = makeSolid24(3, 3, 0x000000);
    lmfIMAGE_ALPHA* white = makeAlpha(3, 3, [](int, int) { return 0xFFFFFFFFu; });
    lmfSPRITE sprite{};
    sprite.rect = {0, 0, 3, 3};
    sprite.rotation = 360;
    sprite.transparency = 0;
    white->DrawTransformed(target, 0, 0, {0, 0, 3, 3}, &sprite);
    EXPECT_EQ(pixelAt(target, 1, 1), 0xFEFEFEu);  // 255 * 255 / 256
    sprite.transparency = 128;
    lmfIMAGE* grey = makeSolid24(1, 1, 0x646464);
    white->DrawTransformed(grey, 0, 0, {0, 0, 1, 1}, &sprite);
    // Here a = 255 - 127 = 128 and the blend takes one division: (255 * 128 + 100 * 127) / 256 =
    // 177, where two floored terms as in Draw would give 127 + 49 = 176.
    const uint32_t a = 255 - 255 * 128 / 256;  // the blend table
    EXPECT_EQ(pixelAt(grey, 0, 0) & 0xFF, (255 * a + 100 * (255 - a)) / 256);

    auto* text = new lmfIMAGE_TEXT();
    std::unique_ptr<uint8_t[]> coverage(new uint8_t[9]{255, 0, 0, 0, 0, 0, 0, 0, 0});  // top-left lit
    text->setCoverage(std::move(coverage), 3, 3);
    lmfIMAGE* canvas = makeSolid24(3, 3, 0);
    sprite.transparency = 0;
    sprite.rotation = 90;
    text->DrawTransformed(canvas, 0, 0, {0, 0, 3, 3}, &sprite);
    EXPECT_EQ(pixelAt(canvas, 2, 0), 0xFEFEFEu) << "the lit top-left corner turns clockwise to the top-right";
    EXPECT_EQ(pixelAt(canvas, 0, 0), 0u);
    lmfImageRelease(canvas);
    lmfImageRelease(text);
    lmfImageRelease(grey);
    lmfImageRelease(white);
    lmfImageRelease(target);
}

}  // namespace
