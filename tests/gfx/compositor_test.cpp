// Screens, sprites, dirty areas, composition, nested screens and presenting.
#include <gtest/gtest.h>

#include "gfx/presenter.h"
#include "gfx/screen.h"
#include "gfx_test_util.h"
#include "res/fatal.h"
#include "support/fatal_capture.h"

namespace {

// Adds an image the usual way (the sprite keeps the only reference).
lmfSPRITE* place(lmfSCREEN* screen, lmfIMAGE* image, int x, int y, int z, int anchor = 0) {
    // AddSprite takes its own reference; releasing the caller's leaves the sprite as the only
    // holder, so removing the sprite destroys the image.
    lmfSPRITE* sprite = screen->AddSprite(x, y, z, image, anchor);
    lmfImageRelease(image);
    return sprite;
}

struct ScreenFixture : ::testing::Test {
    lmfSCREEN* screen = lmfScreenCreate(16, 12, -1);
    void TearDown() override { lmfImageRelease(screen); }
    void composeAll() {
        lmfScreenUpdateArea(screen, nullptr);
        lmfScreenCompose(screen);
    }
};

// A 5 x 3 image placed at (10, 20). anchor % 3 picks left, centre or right (10, 10 - 5 / 2 = 8, 10
// - 5 = 5), and anchor / 3 picks top, centre or bottom (20, 19, 17), with halves rounding down.
// Anchors outside 0..8 leave the rectangle untouched.
TEST(Place, NineAnchorsWithOddSize) {
    lmfIMAGE image(5, 3);
    struct Case {
        int anchor;
        lmfRECT expected;
    } cases[] = {{0, {10, 20, 15, 23}}, {1, {8, 20, 13, 23}}, {2, {5, 20, 10, 23}},
                 {3, {10, 19, 15, 22}}, {4, {8, 19, 13, 22}}, {5, {5, 19, 10, 22}},
                 {6, {10, 17, 15, 20}}, {7, {8, 17, 13, 20}}, {8, {5, 17, 10, 20}}};
    for (const Case& c : cases) {
        lmfRECT r{-1, -1, -1, -1};
        image.Place(&r, 10, 20, c.anchor);
        EXPECT_EQ(r, c.expected) << "anchor " << c.anchor;
    }
    for (int anchor : {9, -1}) {
        lmfRECT r{1, 2, 3, 4};
        image.Place(&r, 10, 20, anchor);
        EXPECT_EQ(r, (lmfRECT{1, 2, 3, 4})) << "anchor " << anchor;
    }
}

// Rectangles are left, top, right, bottom with right and bottom exclusive. A zero-width one such
// as {5,5,5,9} counts as empty, and disjoint rectangles intersect to the zero rectangle.
TEST(Rect, WindowsUnionAndIntersection) {
    EXPECT_EQ(rectUnion({}, {1, 2, 3, 4}), (lmfRECT{1, 2, 3, 4}));
    EXPECT_EQ(rectUnion({5, 5, 5, 9}, {1, 2, 3, 4}), (lmfRECT{1, 2, 3, 4})) << "an empty operand is ignored";
    EXPECT_EQ(rectUnion({0, 0, 2, 2}, {4, 4, 6, 6}), (lmfRECT{0, 0, 6, 6}));
    EXPECT_EQ(rectIntersect({0, 0, 2, 2}, {4, 4, 6, 6}), (lmfRECT{}));
    EXPECT_EQ(rectIntersect({0, 0, 5, 5}, {3, 1, 9, 9}), (lmfRECT{3, 1, 5, 5}));
}

// Sprites of equal depth draw in list order, the later one on top. Setting red to its own depth
// again moves it after its equals in the list, and so above them on screen, which leaves green at
// the head. Dropping red to 4 puts it under green.
TEST_F(ScreenFixture, EqualDepthLaterSpriteCoversAndSetZMovesAboveEquals) {
    lmfSPRITE* red = place(screen, makeSolid24(4, 4, 0xFF0000), 0, 0, 5);
    lmfSPRITE* green = place(screen, makeSolid24(4, 4, 0x00FF00), 0, 0, 5);
    composeAll();
    EXPECT_EQ(pixelAt(screen, 1, 1), 0x00FF00u);
    lmfSpriteSetZ(screen, red, 5);
    composeAll();
    EXPECT_EQ(pixelAt(screen, 1, 1), 0xFF0000u);
    EXPECT_EQ(screen->sprites, green);
    lmfSpriteSetZ(screen, red, 4);
    composeAll();
    EXPECT_EQ(pixelAt(screen, 1, 1), 0x00FF00u);
}

TEST_F(ScreenFixture, UnknownAnchorDrawsNothing) {
    lmfSPRITE* sprite = place(screen, makeSolid24(4, 4, 0xFFFFFF), 3, 3, 1, 9);
    EXPECT_EQ(sprite->rect, lmfRECT{});
    EXPECT_TRUE(rectIsEmpty(lmfScreenUpdateArea(screen, nullptr)));
}

TEST_F(ScreenFixture, ShowAndTransparencyDirtyRules) {
    lmfSPRITE* sprite = place(screen, makeSolid24(4, 4, 0xFFFFFF), 2, 2, 1);
    composeAll();
    EXPECT_TRUE(lmfSpriteShow(sprite, true));
    EXPECT_TRUE(rectIsEmpty(screen->dirty)) << "showing a shown sprite marks nothing";
    EXPECT_EQ(lmfSpriteSetTransparency(sprite, 0), 0);
    EXPECT_EQ(screen->dirty, (lmfRECT{2, 2, 6, 6})) << "same transparency still marks the area";
    composeAll();
    EXPECT_TRUE(lmfSpriteShow(sprite, false));
    EXPECT_EQ(screen->dirty, (lmfRECT{2, 2, 6, 6}));
}

// Moving from (0, 0) to (14, 10) marks the old {0,0,4,4} and the new {14,10,18,14}. Their union,
// clipped to the 16 x 12 screen, is the whole screen. The second move to the same place marks only
// the clipped current area.
TEST_F(ScreenFixture, MoveMarksOldAndNewAreasAndPartlyOutsideIsClipped) {
    // A fill at level 1 darkens each channel to d * 1 / 256, which floors to 0, so the backdrop
    // reads black.
    place(screen, lmfImageCreateFill(16, 12, 1, -1), 0, 0, 0);
    lmfSPRITE* sprite = place(screen, makeSolid24(4, 4, 0x123456), 0, 0, 1);
    composeAll();
    lmfSpriteMove(sprite, 14, 10);
    EXPECT_EQ(lmfScreenUpdateArea(screen, nullptr), (lmfRECT{0, 0, 16, 12}));
    lmfScreenCompose(screen);
    EXPECT_EQ(pixelAt(screen, 0, 0), 0u) << "old place is cleared by the backdrop";
    EXPECT_EQ(pixelAt(screen, 15, 11), 0x123456u);
    lmfSpriteMove(sprite, 14, 10);
    EXPECT_EQ(lmfScreenUpdateArea(screen, nullptr), (lmfRECT{14, 10, 16, 12})) << "dirty clipped to the screen";
}

// setPixel writes straight into the screen. Only the old {4,4,6,6} and new {9,9,11,11} areas are
// redrawn, so (0, 0) keeps the written colour while (10, 10) is overwritten.
TEST_F(ScreenFixture, ComposeRedrawsOnlyTheDirtyArea) {
    place(screen, lmfImageCreateFill(16, 12, 1, -1), 0, 0, 0);
    lmfSPRITE* sprite = place(screen, makeSolid24(2, 2, 0xFFFFFF), 4, 4, 1);
    composeAll();
    setPixel(screen, 0, 0, 0xABCDEF);  // outside anything dirty: must survive
    setPixel(screen, 10, 10, 0xABCDEF);
    lmfSpriteMove(sprite, 9, 9);
    composeAll();
    EXPECT_EQ(pixelAt(screen, 0, 0), 0xABCDEFu);
    EXPECT_EQ(pixelAt(screen, 10, 10), 0xFFFFFFu);
    EXPECT_EQ(pixelAt(screen, 4, 4), 0u);
    EXPECT_TRUE(rectIsEmpty(screen->dirty));
}

TEST_F(ScreenFixture, RemovingTheLastSpriteLeavesTheBackdropBlack) {
    place(screen, lmfImageCreateFill(16, 12, 1, -1), 0, 0, 0);
    lmfSPRITE* sprite = place(screen, makeSolid24(3, 3, 0xFFFFFF), 1, 1, 1);
    composeAll();
    EXPECT_EQ(pixelAt(screen, 2, 2), 0xFFFFFFu);
    lmfSpriteRemove(sprite);
    composeAll();
    EXPECT_EQ(pixelAt(screen, 2, 2), 0u);
}

TEST(Screen, EmptyScreenIsFilledWithItsBackgroundGdiColour) {
    lmfSCREEN* screen = lmfScreenCreate(4, 4, 0x00332211);  // GDI: red 0x11, green 0x22, blue 0x33
    lmfRECT all{0, 0, 4, 4};
    lmfScreenInvalidate(screen, &all);
    lmfScreenCompose(screen);
    EXPECT_EQ(pixelAt(screen, 3, 3), 0x112233u);
    lmfImageRelease(screen);
}

// The capture covers only the foreign removal. The owner is then set back so the sprite can be
// removed from the screen whose list holds it.
TEST(Screen, RemovingAForeignSpriteIsFatal) {
    lmfSCREEN* a = lmfScreenCreate(4, 4, -1);
    lmfSCREEN* b = lmfScreenCreate(4, 4, -1);
    lmfSPRITE* sprite = a->AddSprite(0, 0, 0, nullptr, 0);
    sprite->owner = b;  // the sprite claims a screen whose list does not hold it
    {
        FatalCapture capture;
        lmfSpriteRemove(sprite);
        ASSERT_EQ(FatalCapture::messages().size(), 1u);
        EXPECT_EQ(FatalCapture::messages()[0], "削除する場所がない");
    }
    sprite->owner = a;
    lmfSpriteRemove(sprite);
    lmfImageRelease(a);
    lmfImageRelease(b);
}

// blendTableUsers counts the alpha images sharing lmfBlendTable, and creating one makes it 1. The
// creator plus two sprites hold 3 references. After the creator's release and the first removal, 1
// is left, and the last removal destroys the image and frees the table.
TEST(Screen, SpriteHoldsTheOnlyReferenceAndRemovalDestroys) {
    lmfSCREEN* screen = lmfScreenCreate(4, 4, -1);
    EXPECT_EQ(blendTableUsers(), 0);
    lmfIMAGE_ALPHA* image = makeAlpha(2, 2, [](int, int) { return 0xFF000000u; });
    EXPECT_EQ(blendTableUsers(), 1);
    lmfSPRITE* first = screen->AddSprite(0, 0, 0, image, 0);
    lmfSPRITE* second = screen->AddSprite(1, 1, 0, image, 0);
    EXPECT_EQ(image->refCount, 3);
    lmfImageRelease(image);
    lmfSpriteRemove(first);
    EXPECT_EQ(image->refCount, 1);
    lmfSpriteRemove(second);
    EXPECT_EQ(blendTableUsers(), 0) << "the image and the blend table are gone";
    EXPECT_EQ(lmfBlendTable, nullptr);
    lmfImageRelease(screen);
}

// t = 0 copies the source. Otherwise each channel is (s * (256 - t) + d * t) / 256, so t = 256
// keeps the destination, and t = 1 turns white over black into 255 * 255 / 256 = 254.
TEST(Draw24, TransparencyRule) {
    lmfIMAGE* source = makeImage24(3, 1, [](int x, int) { return x == 0 ? 0xFFFFFFu : x == 1 ? 0x000000u : 0x80FF01u; });
    for (int t : {0, 1, 128, 255, 256}) {
        lmfIMAGE* destination = makeImage24(3, 1, [](int x, int) { return x == 0 ? 0x000000u : 0xFFFFFFu; });
        source->Draw(destination, 0, 0, {0, 0, 3, 1}, t);
        for (int x = 0; x < 3; ++x) {
            const uint32_t s = pixelAt(source, x, 0);
            const uint32_t d = x == 0 ? 0u : 0xFFFFFFu;
            uint32_t expected = 0;
            for (int c = 0; c < 3; ++c) {
                const uint32_t sc = (s >> (8 * c)) & 0xFF, dc = (d >> (8 * c)) & 0xFF;
                expected |= (t == 0 ? sc : (sc * (256 - t) + dc * t) / 256) << (8 * c);
            }
            EXPECT_EQ(pixelAt(destination, x, 0), expected) << "t " << t << " x " << x;
        }
        lmfImageRelease(destination);
    }
    lmfImageRelease(source);
}

// Opaque copies of whole rows (one block of memory when neither side pads its rows) and of parts
// of rows land line by line where they belong, and nothing else changes.
TEST(Draw24, OpaqueCopiesWholeAndPartialRows) {
    struct Case {
        int sourceWidth, sourceHeight, destinationWidth, destinationHeight, x, y;
        lmfRECT rect;
    };
    const Case cases[] = {
        {8, 6, 8, 6, 0, 0, {0, 0, 8, 6}},    // whole picture, unpadded rows
        {8, 6, 8, 9, 0, 2, {0, 1, 8, 5}},    // whole rows, a band of lines, lower in the destination
        {8, 6, 8, 6, 0, 3, {0, 0, 8, 6}},    // whole rows clipped at the destination's bottom
        {5, 4, 5, 4, 0, 0, {0, 0, 5, 4}},    // padded rows (15 of 16 bytes)
        {8, 6, 10, 6, 1, 0, {0, 0, 8, 6}},   // narrower than the destination
        {8, 6, 8, 6, 0, 0, {2, 1, 7, 3}},    // part of each row
    };
    // Both colour functions vary with position, so a row or column landing in the wrong place
    // shows up as a mismatch.
    auto sourceColour = [](int x, int y) { return static_cast<uint32_t>(0x10203 * (x + 1) + 0x51 * y) & 0xFFFFFF; };
    auto backdrop = [](int x, int y) { return static_cast<uint32_t>(0xA0B0C0 ^ (x * 7 + y * 13)); };
    for (const Case& c : cases) {
        lmfIMAGE* source = makeImage24(c.sourceWidth, c.sourceHeight, sourceColour);
        lmfIMAGE* destination = makeImage24(c.destinationWidth, c.destinationHeight, backdrop);
        source->Draw(destination, c.x, c.y, c.rect, 0);
        for (int y = 0; y < c.destinationHeight; ++y)
            for (int x = 0; x < c.destinationWidth; ++x) {
                // The source pixel that should land at (x, y). Destination pixels mapping outside
                // the source rectangle must keep the backdrop.
                const int sx = x - c.x + c.rect.left, sy = y - c.y + c.rect.top;
                const bool inside = sx >= c.rect.left && sx < c.rect.right && sy >= c.rect.top && sy < c.rect.bottom;
                ASSERT_EQ(pixelAt(destination, x, y), inside ? sourceColour(sx, sy) : backdrop(x, y))
                    << "case " << (&c - cases) << " at " << x << "," << y;
            }
        lmfImageRelease(source);
        lmfImageRelease(destination);
    }
}

TEST(Fill, DarkenAndTint) {
    lmfIMAGE* destination = makeSolid24(2, 1, 0xC86432);  // 200, 100, 50
    lmfIMAGE_FILL* darken = lmfImageCreateFill(2, 1, 128, -1);
    darken->Draw(destination, 0, 0, {0, 0, 1, 1}, 0);
    EXPECT_EQ(pixelAt(destination, 0, 0), 0x643219u);  // halves, floored
    EXPECT_EQ(pixelAt(destination, 1, 0), 0xC86432u) << "only the given rectangle";
    lmfIMAGE_FILL* tint = lmfImageCreateFill(2, 1, 64, 0x0000FF);
    tint->Draw(destination, 1, 0, {0, 0, 1, 1}, 128);  // L = 128 * 64 / 256 = 32
    EXPECT_EQ(pixelAt(destination, 1, 0), ((200u * 32 / 256) << 16) | ((100u * 32 / 256) << 8) | ((255u * 223 + 50 * 32) / 256));
    {
        // A fill has no transformed drawing, and asking for it is fatal with the message below.
        FatalCapture capture;
        lmfSPRITE sprite{};
        tint->DrawTransformed(destination, 0, 0, {0, 0, 1, 1}, &sprite);
        ASSERT_EQ(FatalCapture::messages().size(), 1u);
        EXPECT_EQ(FatalCapture::messages()[0], "no support");
    }
    lmfImageRelease(darken);
    lmfImageRelease(tint);
    lmfImageRelease(destination);
}

// Darkening at every kind of strength, the ends included: d * strength / 256, floored.
TEST(Fill, DarkenStrengthsFromZeroToFull) {
    struct Case {
        int level, transparency, strength;
    };
    // In these cases the strength is level * (256 - transparency) / 256: level 1 at transparency 1
    // gives 0, and level 256 at 128 gives 128. Level 256 at 0 keeps every colour. The largest
    // channel here, 39 * 6 + 2 = 236, becomes 235 at level 255.
    for (const Case c : {Case{1, 0, 1}, Case{2, 0, 2}, Case{255, 0, 255}, Case{256, 0, 256}, Case{1, 1, 0}, Case{256, 128, 128}}) {
        lmfIMAGE* destination = makeImage24(40, 3, [](int x, int y) { return static_cast<uint32_t>(0x010101 * (x * 6 + y)); });
        lmfIMAGE_FILL* darken = lmfImageCreateFill(40, 3, c.level, -1);
        darken->Draw(destination, 0, 0, {0, 0, 40, 3}, c.transparency);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 40; ++x) {
                const uint32_t d = static_cast<uint32_t>(x * 6 + y) * static_cast<uint32_t>(c.strength) / 256;
                ASSERT_EQ(pixelAt(destination, x, y), 0x010101 * d) << "level " << c.level << " t " << c.transparency;
            }
        lmfImageRelease(darken);
        lmfImageRelease(destination);
    }
}

// A layer: a screen placed as a sprite on another screen.
struct NestedFixture : ScreenFixture {
    // The 8 x 8 layer sits at (4, 2) with depth 10, so the 2 x 2 white inner sprite at the layer's
    // (0, 0) shows at the screen's (4, 2).
    lmfSCREEN* layer = lmfScreenCreate(8, 8, -1);
    lmfSPRITE* layerSprite = nullptr;
    lmfSPRITE* inner = nullptr;
    void SetUp() override {
        place(screen, lmfImageCreateFill(16, 12, 1, -1), 0, 0, 0);
        inner = place(layer, makeSolid24(2, 2, 0xFFFFFF), 0, 0, 1);
        layerSprite = place(screen, layer, 4, 2, 10);
        composeAll();
    }
};

TEST_F(NestedFixture, InnerChangesAppearInOuterCoordinates) {
    EXPECT_EQ(pixelAt(screen, 4, 2), 0xFFFFFFu);
    lmfSpriteMove(inner, 3, 3);
    // The inner move marks {0,0,5,5} in layer coordinates, which the layer's position (4, 2)
    // shifts to {4,2,9,7}.
    EXPECT_EQ(lmfScreenUpdateArea(screen, nullptr), (lmfRECT{4, 2, 9, 7}));
    lmfScreenCompose(screen);
    EXPECT_EQ(pixelAt(screen, 4, 2), 0u);
    EXPECT_EQ(pixelAt(screen, 7, 5), 0xFFFFFFu);
    EXPECT_TRUE(rectIsEmpty(layer->dirty)) << "drawing the layer empties its dirty area";
}

TEST_F(NestedFixture, HiddenLayerCollectsNothingUntilShown) {
    lmfSpriteShow(layerSprite, false);
    composeAll();
    lmfSpriteMove(inner, 5, 5);
    EXPECT_TRUE(rectIsEmpty(lmfScreenUpdateArea(screen, nullptr)));
    lmfSpriteShow(layerSprite, true);
    // Showing marks the layer's whole area, {4,2,12,10}. The inner sprite moved while hidden
    // appears at (4 + 5, 2 + 5) = (9, 7).
    EXPECT_EQ(lmfScreenUpdateArea(screen, nullptr), (lmfRECT{4, 2, 12, 10}));
    lmfScreenCompose(screen);
    EXPECT_EQ(pixelAt(screen, 9, 7), 0xFFFFFFu);
}

TEST_F(NestedFixture, LayerAndSpriteTransparenciesCombine) {
    struct Case {
        int layerT, spriteT, effective;
    } cases[] = {{0, 100, 100}, {100, 0, 100}, {100, 51, 75}};
    for (const Case& c : cases) {
        lmfSpriteSetTransparency(inner, c.spriteT);
        lmfSpriteSetTransparency(layerSprite, c.layerT);
        composeAll();
        // This is white over the black backdrop, so the blue channel is 255 * (256 - t) / 256 for
        // the effective t; for 100 that is 155. Either side at 0 leaves the other's value.
        EXPECT_EQ(pixelAt(screen, 4, 2) & 0xFF, (255u * (256 - c.effective)) / 256)
            << "layer " << c.layerT << " sprite " << c.spriteT;
    }
}

// The backdrop covers the whole 800 x 600 main screen, so the first refresh hands over all of it.
// Anchor 4 centres the 10 x 10 white square on (400, 300), giving {395,295,405,305}.
TEST(Present, RefreshHandsTheDirtyAreaToThePresenter) {
    RecordingPresenter recorder;
    setScreenPresenter(&recorder);
    mainScreen = lmfScreenCreate(kMainScreenWidth, kMainScreenHeight, -1);
    lmfIMAGE* backdrop = lmfImageCreateFill(800, 600, 1, -1);
    mainScreen->AddSprite(0, 0, 0, backdrop, 0);
    lmfImageRelease(backdrop);
    refreshScreen();
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].area, (lmfRECT{0, 0, 800, 600}));
    refreshScreen();
    EXPECT_EQ(recorder.calls.size(), 1u) << "nothing changed: nothing painted";
    lmfIMAGE* white = makeSolid24(10, 10, 0xFFFFFF);
    mainScreen->AddSprite(400, 300, 5, white, 4);
    lmfImageRelease(white);
    refreshScreen();
    ASSERT_EQ(recorder.calls.size(), 2u);
    const auto& call = recorder.calls[1];
    EXPECT_EQ(call.area, (lmfRECT{395, 295, 405, 305}));
    // 800 pixels of 3 bytes make 2400. Rows are bottom-up, so screen row 300 sits at buffer row
    // 599 - 300.
    EXPECT_EQ(call.stride, 2400);
    const uint8_t* centre = call.pixels.data() + (599 - 300) * call.stride + 400 * 3;
    EXPECT_EQ(centre[0] + centre[1] + centre[2], 3 * 255) << "bottom-up rows handed over";
    // Restores the global presenter and main screen so later tests start without them.
    setScreenPresenter(nullptr);
    lmfScreenRemoveAll(mainScreen);
    lmfImageRelease(mainScreen);
    mainScreen = nullptr;
}

}  // namespace
