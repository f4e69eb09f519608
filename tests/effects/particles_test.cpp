// Snow drift and wrap, the petal paths and spawning, rain's jumps, the sparkle cycle.
#include <cmath>

#include "game/layers.h"
#include "effects/particles.h"
#include "effects_fixture.h"

namespace {

class Particles : public EffectsTest {
protected:
    // Starts a system the way the PARTICLES opcode does, so that clearing the layer frees it.
    static void start(int32_t layer, int32_t kind) {
        particlesStart(layer, kind);
        slot(layer).state = kLayerParticles;
    }
};

TEST_F(Particles, SnowImageTwoDriftsLeftAndDownAndWrapsByTwoTiles) {
    const int32_t layer = 4;
    start(layer, kParticleSnow);
    ASSERT_NE(slot(layer).sprite, nullptr) << "the private screen is the layer's sprite";
    EXPECT_EQ(slot(layer).sprite->z, 996);
    const double expected[3][2] = {{-0.0368, 0.3313}, {-0.0735, 0.6626}, {-0.1103, 0.9939}};
    for (int k = 0; k < 3; ++k) {
        double vx = 0, vy = 0;
        snowVelocity(layer, k, &vx, &vy);
        EXPECT_NEAR(vx, expected[k][0], 5e-4) << "image " << k;
        EXPECT_NEAR(vy, expected[k][1], 5e-4) << "image " << k;
    }
    // Tiles start on a 3 x 3 grid: x in {0, 800, 1600}, y in {0, -600, -1200}.
    for (int i = 0; i < 9; ++i) {
        const SnowTile tile = snowTile(layer, 2, i);
        EXPECT_EQ(tile.x, (i / 3) * 800);
        EXPECT_EQ(tile.y, -(i % 3) * 600);
    }
    ASSERT_TRUE(particlesStep(layer, 1));
    SnowTile tile = snowTile(layer, 2, 0);
    EXPECT_NEAR(tile.x, -0.110, 5e-4);
    EXPECT_NEAR(tile.y, 0.994, 5e-4);
    EXPECT_EQ(tile.sprite->rect.left, 0) << "-0.11 truncates toward zero";
    EXPECT_EQ(tile.sprite->rect.top, 0);
    // 604 frames later tile 0 has passed y 600 and wrapped back by 1200.
    particlesStep(layer, 604);
    tile = snowTile(layer, 2, 0);
    EXPECT_NEAR(tile.y, 605 * 0.99392 - 1200, 0.05);
    EXPECT_EQ(tile.sprite->rect.top, static_cast<int32_t>(tile.y));
    // Past x -800 it wraps right by 1600 (once per step, however large the step).
    double vx = 0, vy = 0;
    snowVelocity(layer, 2, &vx, &vy);
    particlesStep(layer, 7000);
    tile = snowTile(layer, 2, 0);
    EXPECT_NEAR(tile.x, 7605 * vx + 1600, 1e-6);
    EXPECT_EQ(tile.sprite->rect.left, static_cast<int32_t>(tile.x));
}

struct PathEnds {
    int path;
    PathPoint first, last;
};

TEST_F(Particles, PetalPathsRunFromTheirFirstToTheirLastControlPoint) {
    const PathEnds cases[] = {
        {0, {994, 0}, {31, 731}},   {1, {657, 37}, {62, 718}},   {2, {353, 28}, {214, 749}},
        {3, {1007, 12}, {-600, 800}}, {4, {964, 235}, {76, 749}},
    };
    for (const PathEnds& c : cases) {
        const PathPoint a = petalPathPoint(c.path, 0), b = petalPathPoint(c.path, 1024);
        EXPECT_EQ(a.x, c.first.x) << "path " << c.path;
        EXPECT_EQ(a.y, c.first.y) << "path " << c.path;
        EXPECT_EQ(b.x, c.last.x) << "path " << c.path;
        EXPECT_EQ(b.y, c.last.y) << "path " << c.path;
    }
    // Midway the curve lies inside the hull of its control points (path 2's x between 214 and 393).
    const PathPoint middle = petalPathPoint(2, 512);
    EXPECT_GT(middle.x, 214);
    EXPECT_LT(middle.x, 393);
}

TEST_F(Particles, CherryTickOfTenFramesSpawnsOnePetalAndMovesItTenTimes) {
    const int32_t layer = 2;
    start(layer, kParticleCherry);
    EXPECT_EQ(slot(layer).sprite, nullptr) << "petals live on mainScreen; the layer has no sprite";
    ASSERT_TRUE(particlesStep(layer, 10));
    EXPECT_EQ(cherryPetalsAlive(layer), 1);
    float t = 0;
    lmfSPRITE* petal = cherryPetalSprite(layer, 0, &t);
    ASSERT_NE(petal, nullptr);
    EXPECT_EQ(petal->owner, mainScreen);
    EXPECT_EQ(petal->z, 998);
    // Speed is (0.3 or 0.6) + (6 - sheet) x 0.2: after ten advances t is ten speeds.
    const float speed = t / 10;
    bool known = false;
    for (int sheet = 0; sheet < 6; ++sheet)
        for (int r = 1; r <= 2; ++r) known = known || std::fabs(speed - (r * 0.3f + (6 - sheet) * 0.2f)) < 1e-4f;
    EXPECT_TRUE(known) << "speed " << speed;
    // Ticks of one frame spawn every fourth frame.
    for (int i = 0; i < 8; ++i) particlesStep(layer, 1);
    EXPECT_EQ(cherryPetalsAlive(layer), 3);
    // A petal reaching the end of its path is removed in the same step; all 32 slots are reused.
    for (int i = 0; i < 4000; ++i) particlesStep(layer, 1);
    EXPECT_LE(cherryPetalsAlive(layer), kPetalCount);
    EXPECT_GT(cherryPetalsAlive(layer), 0);
    for (int slot = 0; slot < kPetalCount; ++slot) {
        lmfSPRITE* sprite = cherryPetalSprite(layer, slot, &t);
        if (sprite) {
            EXPECT_LT(t, 1024.f);
        }
    }
    particlesFree(layer);
    int remaining = 0;
    for (lmfSPRITE* s = mainScreen->sprites; s; s = s->next) ++remaining;
    EXPECT_EQ(remaining, 0) << "freeing removes every petal";
}

TEST_F(Particles, RainJumpsEverySecondFrame) {
    const int32_t layer = 0;
    start(layer, kParticleRain);
    ASSERT_NE(slot(layer).sprite, nullptr);
    EXPECT_TRUE(particlesStep(layer, 1)) << "the counter starts at 2";
    EXPECT_LE(slot(layer).sprite->rect.top, 0);
    EXPECT_GT(slot(layer).sprite->rect.top, -600);
    const bool expected[] = {true, false, true, false, true};
    for (bool jumps : expected) EXPECT_EQ(particlesStep(layer, 1), jumps);
}

TEST_F(Particles, SparkleGlowsUpOverThirtyFramesAndFadesOverThirty) {
    const int32_t layer = 1;
    start(layer, kParticleSparkle);
    EXPECT_EQ(sparkleImage(layer, nullptr, nullptr), -1);
    std::vector<int32_t> seen;
    lmfSPRITE* first = nullptr;
    for (int tick = 0; tick < 61; ++tick) {
        particlesStep(layer, 1);
        lmfSPRITE* sprite = nullptr;
        int32_t transparency = 0;
        const int32_t image = sparkleImage(layer, &sprite, &transparency);
        if (tick == 0) first = sprite;
        if (tick < 60) {
            EXPECT_EQ(image, 0) << "tick " << tick;
            seen.push_back(transparency);
            EXPECT_EQ(sprite->transparency, transparency);
        } else {
            EXPECT_EQ(image, 1) << "the next image after 60 ticks";
            EXPECT_FALSE(first->visible);
            EXPECT_TRUE(sprite->visible);
            EXPECT_EQ(transparency, -9);
        }
    }
    for (int i = 0; i < 30; ++i) EXPECT_EQ(seen[i], -9 - 8 * i) << "glow tick " << i;
    for (int i = 0; i < 30; ++i) EXPECT_EQ(seen[30 + i], -233 + 8 * i) << "fade tick " << i;
    EXPECT_FALSE(first->visible) << "hidden once faded to -1";
    // The images cycle 0, 1, 2, 0.
    for (int i = 0; i < 120; ++i) particlesStep(layer, 1);
    EXPECT_EQ(sparkleImage(layer, nullptr, nullptr), 0);
}

TEST_F(Particles, PicturesOfSnowAndCherryBlossom) {
    const int32_t layer = 3;
    showImageOnLayer(15, "grey", 0, 0);
    start(layer, kParticleSnow);
    for (int i = 0; i < 90; ++i) scenarioTick(0, 1);
    // Flakes over the backdrop: some pixels are white.
    const std::vector<uint32_t> snow = composed();
    int white = 0;
    for (uint32_t p : snow) white += (p & 0xF0F0F0) == 0xF0F0F0;
    EXPECT_GT(white, 1000);
    keepPicture("snow");
    clearLayer(layer);
    start(layer, kParticleCherry);
    for (int i = 0; i < 400; ++i) scenarioTick(0, 1);
    EXPECT_GT(cherryPetalsAlive(layer), 20);
    keepPicture("cherry");
}

}  // namespace
