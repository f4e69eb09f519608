// What the effects share about the game's picture layers: the slot of a layer number and its
// depth on mainScreen.
#pragma once

#include <cstdint>

#include "game/game_state.h"
#include "gfx/screen.h"

// Layer n draws at z 1000 - n on mainScreen.
inline constexpr int32_t kLayerBaseZ = 1000;
inline constexpr int32_t layerZ(int32_t layer) { return kLayerBaseZ - layer; }

inline LayerSlot& layerSlot(int32_t layer) { return gameState().layers[static_cast<size_t>(layer)]; }
