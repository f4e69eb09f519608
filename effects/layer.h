// What the effects share about the game's picture layers: the particle kinds, with the layer
// slots, depths and opacity arithmetic of the game.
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

