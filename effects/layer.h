// What the effects share about the game's picture layers: the slot of a layer number, its depth
// and the frame count of a duration.
#pragma once

#include <cstdint>

#include "game/game_state.h"
#include "gfx/screen.h"

// Layer n draws at z 1000 - n on mainScreen.
inline constexpr int32_t kLayerBaseZ = 1000;
inline constexpr int32_t layerZ(int32_t layer) { return kLayerBaseZ - layer; }

enum ParticleKind : int32_t {
    kParticleSnow = 0,
    kParticleCherry = 1,
    kParticleRain = 2,
    kParticleSparkle = 3,
};

inline LayerSlot& layerSlot(int32_t layer) { return gameState().layers[static_cast<size_t>(layer)]; }

// Frames a duration in milliseconds lasts: ms x 1000 / 16666.
int32_t durationFrames(int32_t milliseconds);
// The transparency a fade computes for an opacity percent: floor((100 - p) x 256 / 100).
int32_t fadeTransparency(int32_t opacity);
