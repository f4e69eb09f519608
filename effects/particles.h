// The four particle systems a layer can hold: snow, cherry blossom, rain and sparkle.
#pragma once

#include <cstdint>

#include "game/game_state.h"
#include "game/layers.h"
#include "gfx/screen.h"

enum ParticleKind : int32_t {
    kParticleSnow = 0,
    kParticleCherry = 1,
    kParticleRain = 2,
    kParticleSparkle = 3,
};

// Builds the kind's system (0 snow, 1 cherry blossom, 2 rain, 3 sparkle) as the layer's effect
// data; the caller sets the layer's state and kind.
void particlesStart(int32_t layer, int32_t kind);
// Advances the layer's system by f frames; true when sprites changed.
bool particlesStep(int32_t layer, int32_t frames);
// Removes the system's own sprites, releases its images and frees it.
void particlesFree(int32_t layer);

// The point of petal path 0..4 at parameter 0..1024 (uniform cubic B-spline, truncated).
struct PathPoint {
    int32_t x = 0;
    int32_t y = 0;
};
PathPoint petalPathPoint(int32_t path, int32_t parameter);
inline constexpr int32_t kPetalPathCount = 5;
inline constexpr int32_t kPetalPathEnd = 1024;
inline constexpr int32_t kPetalCount = 32;

// Read-only views for tests and benchmarks.
struct SnowTile {
    lmfSPRITE* sprite;
    double x, y;
};
// Sprite i (0..8) of snow image k (0..2), and the image's velocity per frame.
SnowTile snowTile(int32_t layer, int32_t image, int32_t index);
void snowVelocity(int32_t layer, int32_t image, double* vx, double* vy);
// Cherry blossom: petals alive, and petal slot i's sprite (null when free) and path parameter.
int32_t cherryPetalsAlive(int32_t layer);
lmfSPRITE* cherryPetalSprite(int32_t layer, int32_t slot, float* t);
// Sparkle: the image on show (-1 before the first step), its sprite and transparency.
int32_t sparkleImage(int32_t layer, lmfSPRITE** sprite, int32_t* transparency);
