// The .anb reader (and its refusals) and the animation player's timing and end modes.
#include "effects/animation.h"
#include "game/layers.h"
#include "effects_fixture.h"

namespace {

TEST(AnimationFile, ReadsModesFramesAndLittleEndianNumbers) {
    // Frame b's duration 0x1234 is written low byte first, as 0x34 then 0x12, and x = -3 is
    // written as 0xFFFD, so reading them back checks both the byte order and that positions are
    // signed.
    std::vector<uint8_t> bytes = anbBytes("loop", {{"a_%02d", 60, -3, 500, "se01"}, {"b", 0x1234, 7, -8, ""}});
    AnimationFile file;
    std::string error;
    ASSERT_TRUE(parseAnimationFile(bytes, &file, &error)) << error;
    EXPECT_EQ(file.endMode, AnimationEndMode::Loop);
    ASSERT_EQ(file.frames.size(), 2u);
    EXPECT_EQ(file.frames[0].image, "a_%02d");
    EXPECT_EQ(file.frames[0].x, -3);
    EXPECT_EQ(file.frames[0].y, 500);
    EXPECT_EQ(file.frames[0].sound, "se01");
    EXPECT_EQ(file.frames[1].duration, 0x1234);
    EXPECT_EQ(file.frames[1].y, -8);
    EXPECT_EQ(file.frames[1].sound, "");
    // Carriage returns are dropped; the end of the data closes the last sound line.
    bytes = {'e', 'n', 'd', '\r', '\n', 1, 0, 'p', '\r', '\n', 60, 0, 1, 0, 2, 0, 's', 'x'};
    // The same AnimationFile is reused, so frames[0] reading "p" shows that the reader replaces
    // the earlier frames rather than appending to them.
    ASSERT_TRUE(parseAnimationFile(bytes, &file, &error)) << error;
    EXPECT_EQ(file.endMode, AnimationEndMode::End);
    EXPECT_EQ(file.frames[0].image, "p");
    EXPECT_EQ(file.frames[0].sound, "sx");
}

TEST(AnimationFile, RefusesWhatDoesNotFitItsData) {
    const std::vector<uint8_t> good = anbBytes("delete", {{"a", 60, 0, 0, ""}, {"b", 60, 0, 0, ""}});
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Each case breaks one rule. The end mode must match exactly, so "Loop" is refused where
    // "loop" is read. The count needs two bytes, must not be zero and must not claim more frames
    // than follow. Cutting 6 bytes from good leaves frame b with only the low byte of its
    // duration.
    std::vector<Case> cases = {
        {"unknown end mode", anbBytes("Loop", {{"a", 60, 0, 0, ""}})},
        {"empty", {}},
        {"no frame count", {'e', 'n', 'd', '\n', 1}},
        {"no frames", {'e', 'n', 'd', '\n', 0, 0}},
        {"count larger than the data", {'e', 'n', 'd', '\n', 0xFF, 0xFF, 'a', '\n', 1, 0, 0, 0, 0, 0, '\n'}},
        {"numbers cut short", std::vector<uint8_t>(good.begin(), good.end() - 6)},
        {"image line too long", anbBytes("end", {{std::string(512, 'x'), 60, 0, 0, ""}})},
        {"sound line too long", anbBytes("end", {{"a", 60, 0, 0, std::string(2048, 's')}})},
    };
    for (const Case& c : cases) {
        AnimationFile file;
        std::string error;
        EXPECT_FALSE(parseAnimationFile(c.bytes, &file, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    AnimationFile file;
    std::string error;
    // good itself reads, so the cut-short case fails only because of its missing bytes.
    EXPECT_TRUE(parseAnimationFile(good, &file, &error)) << error;
    // Each length is one byte under the refused one: image lines up to 511 bytes and sound lines
    // up to 2047 bytes are taken.
    EXPECT_TRUE(parseAnimationFile(anbBytes("end", {{std::string(511, 'x'), 60, 0, 0, std::string(2047, 's')}}), &file,
                                   &error))
        << "the longest lines the reader takes";
}

using Animation = EffectsTest;

TEST_F(Animation, DurationSixtyLastsOneFrameAndLeftoverTimeIsDropped) {
    const int32_t layer = 2;
    animationStart(layer, "threeloop", 30, 40);
    ASSERT_EQ(slot(layer).state, kLayerAnimation);
    EXPECT_STREQ(slot(layer).name, "threeloop");
    EXPECT_EQ(slot(layer).sprite->rect.left, 30);
    EXPECT_EQ(slot(layer).sprite->z, 998);
    EXPECT_EQ(animationOf(layer)->current, 0);
    // threeloop holds red 60, blue 60 and green 120. A step returns true when the shown frame
    // changed, and 60 duration units make one step.
    EXPECT_TRUE(animationStep(layer, 1)) << "duration 60 lasts one frame";
    EXPECT_EQ(animationOf(layer)->current, 1);
    // Five steps of time still move only one frame on, because the time beyond blue's 60 units is
    // not carried over.
    EXPECT_TRUE(animationStep(layer, 5)) << "five frames of time advance one frame only";
    EXPECT_EQ(animationOf(layer)->current, 2);
    // Green's 120 units need a second step, and the frame after it wraps to 0 in loop mode.
    EXPECT_FALSE(animationStep(layer, 1)) << "frame 2 lasts 120 units: two frames";
    EXPECT_TRUE(animationStep(layer, 1));
    EXPECT_EQ(animationOf(layer)->current, 0) << "loop: back to frame 0";
    EXPECT_TRUE(animationOf(layer)->frames[0]->visible);
    EXPECT_FALSE(animationOf(layer)->frames[2]->visible);
    // The picture on screen is frame 0's red at (30, 40).
    EXPECT_EQ(composedAt(31, 41) & 0xF0F0F0, 0xF00000u);
    settleAll();
    EXPECT_EQ(slot(layer).state, kLayerAnimation) << "settling leaves a looping animation running";
}

TEST_F(Animation, ZeroDurationStillShowsOneTick) {
    const int32_t layer = 0;
    animationStart(layer, "zero.x.y", 0, 0);
    ASSERT_EQ(slot(layer).state, kLayerAnimation) << "the name's extension is replaced by .anb";
    // zero's first two frames have duration 0, yet each still takes one step before the next frame
    // shows.
    EXPECT_TRUE(animationStep(layer, 1));
    EXPECT_EQ(animationOf(layer)->current, 1);
    EXPECT_TRUE(animationStep(layer, 1));
    EXPECT_EQ(animationOf(layer)->current, 2);
}

TEST_F(Animation, DeleteModeClearsTheLayerAfterTheLastFrame) {
    const int32_t layer = 3;
    animationStart(layer, "threedel", 0, 0);
    ASSERT_EQ(slot(layer).state, kLayerAnimation);
    // threedel has three 60-unit frames, so two steps reach its last frame.
    animationStep(layer, 1);
    animationStep(layer, 1);
    EXPECT_EQ(slot(layer).state, kLayerAnimation);
    // The third step runs past the last frame: delete mode empties the layer, and the step reports
    // a change.
    EXPECT_TRUE(animationStep(layer, 1));
    EXPECT_EQ(slot(layer).state, kLayerEmpty);
    EXPECT_EQ(slot(layer).sprite, nullptr);
    EXPECT_EQ(animationOf(layer), nullptr);
    EXPECT_EQ(mainScreen->sprites, nullptr) << "nothing of the animation is left on screen";
}

TEST_F(Animation, OneFrameEndAnimationBecomesAPictureAtTheSamePlace) {
    const int32_t layer = 4;
    slot(layer).opacity = 50;
    // Opacity set on the slot before the start carries over: 50 shows as sprite transparency 128.
    animationStart(layer, "oneend", 100, 200);
    ASSERT_EQ(slot(layer).state, kLayerAnimation);
    EXPECT_EQ(slot(layer).sprite->transparency, 128);
    EXPECT_FALSE(animationStep(layer, 1)) << "the finish reports no change";
    EXPECT_EQ(slot(layer).state, kLayerImage);
    ASSERT_NE(slot(layer).sprite, nullptr);
    // oneend's only frame is blue at (7, 9), so (100, 200) becomes (107, 209), and the layer takes
    // the frame's image name.
    EXPECT_EQ(slot(layer).sprite->rect.left, 107) << "animation position plus the frame's own";
    EXPECT_EQ(slot(layer).sprite->rect.top, 209);
    EXPECT_EQ(slot(layer).sprite->transparency, 128);
    EXPECT_STREQ(slot(layer).name, "blue");
    EXPECT_EQ(slot(layer).sprite->owner, mainScreen);
}

TEST_F(Animation, SettleFinishesAndDeletes) {
    animationStart(0, "oneend", 0, 0);
    animationStart(1, "threedel", 0, 0);
    // settleAll runs both animations to their end at once: end mode leaves the last frame as a
    // picture, and delete mode leaves the layer empty.
    settleAll();
    EXPECT_EQ(slot(0).state, kLayerImage);
    EXPECT_EQ(slot(1).state, kLayerEmpty);
}

TEST_F(Animation, RefusedOrIncompleteFilesLeaveTheLayerEmpty) {
    // badmode has an unknown end mode, noimage names a picture the archive lacks in its second
    // frame, and missing has no animation file. Each failed start also drops the red picture shown
    // first.
    for (const char* name : {"badmode", "noimage", "missing"}) {
        const int32_t layer = 5;
        showImageOnLayer(layer, "red", 0, 0);
        animationStart(layer, name, 0, 0);
        EXPECT_EQ(slot(layer).state, kLayerEmpty) << name;
        EXPECT_EQ(slot(layer).sprite, nullptr) << name;
        EXPECT_EQ(animationOf(layer), nullptr) << name;
    }
    // After all three attempts, no sprite from any of them is left on the screen.
    EXPECT_EQ(mainScreen->sprites, nullptr);
}

}  // namespace
