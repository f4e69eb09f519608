// The game queries that work on sprites of mainScreen: the sprite hit test and the black fades.
#pragma once

#include <cstdint>

#include "gfx/screen.h"
#include "res/rect.h"

// mousePosition lies in the rectangle, edges included.
bool mouseInRect(const lmfRECT& rect);
// The same test against the sprite's rect.
bool mouseOverSprite(const lmfSPRITE* sprite);

// The overlay depth on mainScreen.
inline constexpr int32_t kFadeOverlayDepth = 8500;
// Fades an opaque black overlay in over mainScreen in duration milliseconds, one step per frame;
// the overlay stays unless removeAtEnd. A duration under one frame fades in one step, one over 256
// frames by 1 a frame. An overlay left by an earlier fade is removed first.
void fadeToBlack(int32_t durationMillis, bool removeAtEnd);
// Replaces any overlay by an opaque one and fades it out, then removes it.
void fadeFromBlack(int32_t durationMillis);
// The overlay sprite the fades share, or null.
lmfSPRITE* fadeOverlaySprite();
// Forgets the overlay without removing it: mainScreen's sprites were all removed (the end of a
// game run; a quit can leave the overlay standing when it unwinds through a fade).
void forgetFadeOverlay();
