// The effects' part of the scenario tick and of settling before menus, saves and reloads.
#pragma once

#include <cstdint>

#include "effects/layer.h"

// Steps the screen fade, then, unless suspended, every layer's particles, animation and running
// transitions by f frames (instant: jump transitions to their ends). True when anything changed;
// the caller refreshes the screen once.
bool effectsTick(EffectLayer* layers, int32_t count, int32_t frames, bool instant, bool suspended);
// Brings every running layer transition to its end, finishes non-looping animations (clearing
// the layer when its animation deletes itself).
void settleLayers(EffectLayer* layers, int32_t count);
