// Timed layer transitions (opacity fade, dissolve, move) and the full-screen colour fade. Start
// operations come from opcodes, steps from the scenario tick with f frames, finishes jump to the end.
// Steps never refresh the screen: the tick refreshes once when any step reports a change.
#pragma once

#include <cstdint>

#include "game/game_state.h"
#include "game/layers.h"
#include "gfx/screen.h"
#include "platform/screen_input.h"

// Layers are numbered 0..15; other numbers do nothing.
void layerFadeStart(int32_t layer, int32_t targetOpacity, int32_t milliseconds);
bool layerFadeStep(int32_t layer, int32_t frames, bool instant);
void layerFadeFinish(int32_t layer);
// Finishes every running opacity fade; refreshes the screen when there was one.
void layerFadeFinishAll();

// Only for a layer showing an image; mode 0 keeps the old picture, 1 fades it out.
void layerDissolveStart(int32_t layer, const char* imageName, int32_t milliseconds, int32_t mode);
bool layerDissolveStep(int32_t layer, int32_t frames, bool instant);
void layerDissolveFinish(int32_t layer);

void layerMoveStart(int32_t layer, int32_t dx, int32_t dy, int32_t milliseconds);
bool layerMoveStep(int32_t layer, int32_t frames, bool instant);
void layerMoveFinish(int32_t layer);
// Finishes every running move; refreshes the screen when there was one.
void layerMoveFinishAll();

// The colour overlay over the whole picture, between the message window and the cursor.
inline constexpr int32_t kScreenFadeZ = kFadeOverlayDepth;

// The current engine's screen fade.
ScreenFade& screenFadeState();

// gdiColour is 0x00BBGGRR. A fade in runs the overlay from opaque to invisible, a fade out back.
void screenFadeStart(uint32_t gdiColour, int32_t milliseconds, bool fadeIn);
bool screenFadeActive();
bool screenFadeStep(int32_t frames);
void screenFadeFinish();
// Takes the overlay off the screen (before a movie).
void screenFadeRemoveOverlay();
// Forgets the overlay after mainScreen's sprites were all removed (shutdown).
void screenFadeForgetOverlay();
