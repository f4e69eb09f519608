// Opacity fades, dissolves, moves, the screen colour fade and settling.
#include "game/layers.h"
#include "effects/animation.h"
#include "game/layers.h"
#include "effects/transitions.h"
#include "effects_fixture.h"

namespace {

using Transitions = EffectsTest;

TEST_F(Transitions, OpacityFadeStepsAndEnds) {
    const int32_t layer = 5;
    showImageOnLayer(layer, "red", 0, 0);
    ASSERT_EQ(slot(layer).state, kLayerImage);
    // 100% to 0% over 67 ms: 4 frames of 64.
    layerFadeStart(layer, 0, 67);
    // Frame counts in these tests fit the duration divided by a 60-per-second frame and truncated
    // (67 ms gives 4, 50 gives 3, 40 gives 2, 16 gives 0), and the step spreads the 256-unit
    // transparency range over them: 256 / 4 = 64.
    EXPECT_EQ(slot(layer).fade.frames, 4);
    EXPECT_FLOAT_EQ(slot(layer).fade.step, 64.f);
    const int32_t expected[] = {64, 128, 192, 256};
    for (int32_t value : expected) {
        EXPECT_TRUE(layerFadeStep(layer, 1, false));
        EXPECT_EQ(slot(layer).sprite->transparency, value);
    }
    // Once the last frame lands, the fade switches off and the layer's opacity percent takes the
    // target.
    EXPECT_FALSE(slot(layer).fade.active);
    EXPECT_EQ(slot(layer).opacity, 0);
    // A further step returns false, which is how callers can tell that nothing moved.
    EXPECT_FALSE(layerFadeStep(layer, 1, false)) << "nothing runs after the end";
}

TEST_F(Transitions, FadesShorterThanOneFrameEndAtTheFirstStep) {
    for (int32_t ms : {1, 16}) {
        const int32_t layer = 6;
        showImageOnLayer(layer, "red", 0, 0);
        layerFadeStart(layer, 50, ms);
        // Zero frames still leaves the fade active, so the first step finishes it rather than the
        // start.
        EXPECT_TRUE(slot(layer).fade.active) << ms << " ms";
        EXPECT_EQ(slot(layer).fade.frames, 0);
        EXPECT_TRUE(layerFadeStep(layer, 1, false));
        EXPECT_EQ(slot(layer).sprite->transparency, 128) << ms << " ms";
        EXPECT_EQ(slot(layer).opacity, 50);
        // Clearing leaves the opacity percent in place, and a new picture takes that value (see
        // the mapping test), so it is set back to 100 for the next duration to start opaque.
        clearLayer(layer);
        slot(layer).opacity = 100;
    }
    // 0 ms or less: at once, without a step.
    const int32_t layer = 6;
    showImageOnLayer(layer, "red", 0, 0);
    // A duration of 0 skips the fade entirely: 25% applies at once as 256 - 64 = 192.
    layerFadeStart(layer, 25, 0);
    EXPECT_FALSE(slot(layer).fade.active);
    EXPECT_EQ(slot(layer).sprite->transparency, 192);
    EXPECT_EQ(slot(layer).opacity, 25);
}

TEST_F(Transitions, FadeStartedDuringAFadeStartsFromTheRunningTarget) {
    const int32_t layer = 1;
    showImageOnLayer(layer, "red", 0, 0);
    layerFadeStart(layer, 0, 1000);
    // Three frames into a fade of roughly 60, the sprite is only a little way toward 0%.
    layerFadeStep(layer, 3, false);
    layerFadeStart(layer, 100, 1000);
    // The second fade starts from the first one's end value (256, fully transparent), not from
    // where the sprite had reached mid-way.
    EXPECT_EQ(slot(layer).fade.current, 256.f) << "the first fade's target (0%) is where the second starts";
    EXPECT_EQ(slot(layer).fade.endTransparency, 0);
    EXPECT_EQ(slot(layer).fade.target, 100);
    // Instant (skip) jumps to the end.
    layerFadeStep(layer, 1, true);
    EXPECT_EQ(slot(layer).sprite->transparency, 0);
    EXPECT_EQ(slot(layer).opacity, 100);
}

TEST_F(Transitions, OpacityPercentMapsToTransparencyWithFloor) {
    // Transparency is 256 - opacity x 256 / 100, floored: 33% gives 171.52, so 171; 101% gives
    // -2.56, so -3, not -2; above 100% the value goes negative.
    const std::pair<int32_t, int32_t> cases[] = {{100, 0}, {0, 256}, {50, 128}, {33, 171}, {1, 253}, {150, -128}, {101, -3}};
    for (auto [opacity, transparency] : cases) {
        EXPECT_EQ(opacityTransparency(opacity), transparency) << opacity;
        // A new picture on a layer whose opacity was set while it was empty takes the same value.
        const int32_t layer = 7;
        // The percent is set while the layer is empty; showing a picture must apply it.
        slot(layer).opacity = opacity;
        showImageOnLayer(layer, "red", 0, 0);
        ASSERT_EQ(slot(layer).state, kLayerImage);
        EXPECT_EQ(slot(layer).sprite->transparency, transparency) << "picture at opacity " << opacity;
        clearLayer(layer);
    }
}

TEST_F(Transitions, DissolveModeZeroKeepsTheOldPictureOpaque) {
    const int32_t layer = 3;
    showImageOnLayer(layer, "red", 100, 50);
    lmfSPRITE* old = slot(layer).sprite;
    // The name is stored lower-cased and without its extension (checked below), and the incoming
    // sprite starts at the old picture's place, fully transparent.
    layerDissolveStart(layer, "Blue.png", 67, 0);
    ASSERT_TRUE(slot(layer).dissolve.active);
    EXPECT_STREQ(slot(layer).name, "blue");
    lmfSPRITE* incoming = slot(layer).dissolve.incoming;
    EXPECT_EQ(incoming->rect.left, 100);
    EXPECT_EQ(incoming->transparency, 256);
    // Two of four frames: the incoming picture is half-way, 256 - 2 x 64 = 128.
    layerDissolveStep(layer, 2, false);
    EXPECT_EQ(old->transparency, 0) << "mode 0: the old picture stays opaque";
    EXPECT_EQ(incoming->transparency, 128);
    // Half-way the picture mixes red and blue.
    const uint32_t mixed = composedAt(110, 60);
    // Composed pixels are 0xRRGGBB, so the low byte is blue and bits 16-23 are red; both are
    // present in the mix.
    EXPECT_GT(mixed & 0xFF, 0x40u);
    EXPECT_GT(mixed >> 16 & 0xFF, 0x40u);
    keepPicture("dissolve-midway");
    layerDissolveStep(layer, 1, false);
    EXPECT_EQ(old->transparency, 0);
    layerDissolveStep(layer, 1, false);
    EXPECT_FALSE(slot(layer).dissolve.active);
    // On finishing, the incoming sprite becomes the layer's sprite.
    EXPECT_EQ(slot(layer).sprite, incoming);
    EXPECT_EQ(incoming->transparency, 0);
    EXPECT_EQ(composedAt(110, 60) & 0xF0F0F0, 0x0000F0u) << "blue alone";
}

TEST_F(Transitions, CrossfadeFadesTheOldPictureOutAndFollowsAShake) {
    const int32_t layer = 3;
    slot(layer).opacity = 40;
    showImageOnLayer(layer, "red", 0, 0);
    lmfSPRITE* old = slot(layer).sprite;
    layerDissolveStart(layer, "blue", 67, 1);
    layerDissolveStep(layer, 1, false);
    // In mode 1 one step of four moves the old picture from 0 to 64 and the incoming from 256 to
    // 192, even with the layer set to 40%; finishing leaves the opacity at 100.
    EXPECT_EQ(old->transparency, 64);
    EXPECT_EQ(slot(layer).dissolve.incoming->transparency, 192);
    // Moving the old picture, as a shake does, is copied to the incoming one on the next step.
    lmfSpriteMove(old, 25, -5);
    layerDissolveStep(layer, 1, false);
    EXPECT_EQ(slot(layer).dissolve.incoming->rect.left, 25);
    EXPECT_EQ(slot(layer).dissolve.incoming->rect.top, -5);
    layerDissolveFinish(layer);
    EXPECT_EQ(slot(layer).opacity, 100);
    // A missing picture leaves the layer alone.
    lmfSPRITE* current = slot(layer).sprite;
    // An unknown picture name starts nothing: the sprite and name stay as they were.
    layerDissolveStart(layer, "nosuch", 100, 1);
    EXPECT_FALSE(slot(layer).dissolve.active);
    EXPECT_EQ(slot(layer).sprite, current);
    EXPECT_STREQ(slot(layer).name, "blue");
}

TEST_F(Transitions, PictureReplacedDuringAShakeEndsAtTheShakesSavedPlace) {
    // The shake has already pushed the picture when it is replaced; the replacement must be shaken
    // and put back where the shake found the picture (plus its own offset for an animation's end).
    struct Case {
        const char* what;
        void (*before)(int32_t layer);  // the layer's content when the shake starts, at (100, 50)
        void (*replace)(int32_t layer);
        // Where the layer's sprite must end up once the shake is over.
        int32_t x, y;
    };
    const Case cases[] = {
        {"dissolve", [](int32_t l) { showImageOnLayer(l, "red", 100, 50); },
         [](int32_t l) { layerDissolveStart(l, "blue", 67, 0); }, 100, 50},
        {"crossfade", [](int32_t l) { showImageOnLayer(l, "red", 100, 50); },
         [](int32_t l) { layerDissolveStart(l, "blue", 67, 1); }, 100, 50},
        {"crossfade settled", [](int32_t l) { showImageOnLayer(l, "red", 100, 50); },
         [](int32_t l) {
             // A long crossfade is brought to its end by settling while the shake is still
             // running.
             layerDissolveStart(l, "blue", 2000, 1);
             settleAll();
         },
         100, 50},
        {"animation end", [](int32_t l) { animationStart(l, "oneend", 100, 50); }, [](int32_t) {}, 107, 59},
    };
    const int32_t layer = 6;
    for (const Case& c : cases) {
        c.before(layer);
        startShake(2, 1);
        stepShake(1, false);
        // The shake has already moved the picture, so a replacement that copied its current place
        // would end off-position.
        ASSERT_NE(slot(layer).sprite->rect.left, 100) << c.what << ": the shake moved it";
        c.replace(layer);
        // At most 200 frames, so a shake that never ends fails the test instead of hanging it.
        for (int frames = 0; gameState().shake.active && frames < 200; ++frames) scenarioTick(0, 1);
        EXPECT_FALSE(gameState().shake.active) << c.what;
        ASSERT_EQ(slot(layer).state, kLayerImage) << c.what;
        EXPECT_EQ(slot(layer).sprite->rect.left, c.x) << c.what;
        EXPECT_EQ(slot(layer).sprite->rect.top, c.y) << c.what;
        clearLayer(layer);
    }
}

TEST_F(Transitions, MoveTruncatesFloatStepsTowardZero) {
    const int32_t layer = 7;
    showImageOnLayer(layer, "red", 10, 10);
    // -10 x 7 over 3 frames (50 ms): steps of -3.333 and 2.333.
    layerMoveStart(layer, -10, 7, 50);
    EXPECT_EQ(slot(layer).move.frames, 3);
    // Positions are kept as floats and truncated when drawn: x 10 - 3.333 = 6.667 shows as 6, then
    // 3.333 as 3, then 0; y 12.333, 14.667 and 17 show as 12, 14 and 17.
    const std::pair<int32_t, int32_t> expected[] = {{6, 12}, {3, 14}, {0, 17}};
    for (auto [x, y] : expected) {
        layerMoveStep(layer, 1, false);
        EXPECT_EQ(slot(layer).sprite->rect.left, x);
        EXPECT_EQ(slot(layer).sprite->rect.top, y);
    }
    EXPECT_FALSE(slot(layer).move.active);
    // Negative positions truncate toward zero too: from 0 by -5 over 2 frames (-2.5 then -5).
    showImageOnLayer(8, "red", 0, 0);
    layerMoveStart(8, -5, -5, 40);
    layerMoveStep(8, 1, false);
    // -2.5 truncates toward zero to -2, unlike the floor used for opacity.
    EXPECT_EQ(slot(8).sprite->rect.left, -2);
    EXPECT_EQ(slot(8).sprite->rect.top, -2);
    // Finishing jumps to the end.
    layerMoveFinish(8);
    EXPECT_EQ(slot(8).sprite->rect.left, -5);
}

TEST_F(Transitions, ScreenFadeOverlayAtZ8500ReplacedByTheNext) {
    // Fade out to red over 50 ms (3 frames); GDI colour 0x0000FF is red.
    screenFadeStart(0x0000FF, 50, false);
    // A reference to the one shared fade state, so later starts are seen through it.
    ScreenFade& fade = screenFadeState();
    ASSERT_NE(fade.overlay, nullptr);
    EXPECT_EQ(fade.overlay->z, kScreenFadeZ);
    // A fade out starts with the overlay fully transparent.
    EXPECT_EQ(fade.overlay->transparency, 256);
    screenFadeStep(1);
    // Three frames give a step of 85.33: 256 - 85.33 = 170.67, truncated to 170.
    EXPECT_EQ(fade.overlay->transparency, 170);
    // One call can advance two frames, reaching the end.
    screenFadeStep(2);
    EXPECT_FALSE(fade.active);
    EXPECT_EQ(fade.overlay->transparency, 0);
    // The start colour is GDI's 0x00BBGGRR, so 0x0000FF shows as red 0xFF0000 in the composed
    // picture.
    EXPECT_EQ(composedAt(400, 300), 0xFF0000u) << "the overlay stays opaque after a fade out";
    // A fade in started while another runs: the running one ends, its overlay goes.
    screenFadeStart(0xFF0000, 500, false);
    screenFadeStep(1);
    EXPECT_TRUE(fade.active);
    // A fade in of 0 ms starts with an opaque overlay and no frames; its first step makes it fully
    // transparent.
    screenFadeStart(0x000000, 0, true);
    EXPECT_EQ(fade.overlay->transparency, 0);
    EXPECT_EQ(composedAt(400, 300), 0u) << "the new overlay: opaque black";
    EXPECT_EQ(fade.frames, 0);
    EXPECT_TRUE(screenFadeStep(1));
    EXPECT_EQ(fade.overlay->transparency, 256);
    int overlays = 0;
    for (lmfSPRITE* s = mainScreen->sprites; s; s = s->next) overlays += s->z == kScreenFadeZ;
    // Only one overlay remains at the fade's depth: the running fade's overlay was removed when
    // the new one started.
    EXPECT_EQ(overlays, 1);
    screenFadeRemoveOverlay();
}

TEST_F(Transitions, SettleBringsEveryTransitionToItsEnd) {
    showImageOnLayer(0, "red", 0, 0);
    showImageOnLayer(1, "red", 0, 0);
    showImageOnLayer(2, "red", 0, 0);
    // 30% maps to 256 - 76.8 = 179.2, floored to 179 as checked after settling.
    layerFadeStart(0, 30, 2000);
    layerDissolveStart(1, "green", 2000, 1);
    layerMoveStart(2, 100, 200, 2000);
    // One tick leaves all three transitions mid-way before settling.
    scenarioTick(0, 1);
    EXPECT_TRUE(slot(0).fade.active && slot(1).dissolve.active && slot(2).move.active);
    settleAll();
    EXPECT_EQ(slot(0).opacity, 30);
    EXPECT_EQ(slot(0).sprite->transparency, 179);
    EXPECT_FALSE(slot(1).dissolve.active);
    EXPECT_EQ(slot(1).sprite->transparency, 0);
    EXPECT_STREQ(slot(1).name, "green");
    EXPECT_EQ(slot(2).sprite->rect.left, 100);
    EXPECT_EQ(slot(2).sprite->rect.top, 200);
    EXPECT_FALSE(slot(0).fade.active || slot(1).dissolve.active || slot(2).move.active);
}

}  // namespace
