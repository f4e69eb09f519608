// The sixteen picture layers, the shake, settling transitions, the music queue and the scenario
// tick that animates them every frame of a run.
#pragma once

#include <cstdint>

struct lmfSPRITE;

// Layer n draws at z 1000 - n on mainScreen.
inline constexpr int32_t kLayerBaseZ = 1000;
inline constexpr int32_t layerZ(int32_t layer) { return kLayerBaseZ - layer; }

// Transparency (0 opaque .. 256 invisible, negative: additive) of an opacity percent:
// floor((100 - p) x 256 / 100), so opacities above 100 round down like the ones below.
inline constexpr int32_t opacityTransparency(int32_t opacity) {
    const int64_t scaled = (int64_t{100} - opacity) * 256;
    return static_cast<int32_t>(scaled >= 0 ? scaled / 100 : -((-scaled + 99) / 100));
}

// Ends whatever the layer holds and removes its sprite; keeps the name and the opacity.
void clearLayer(int32_t layer);
// Records the lower-cased name, loads the image and places it at (x, y) with the layer's opacity.
void showImageOnLayer(int32_t layer, const char* name, int32_t x, int32_t y);
// The image sprite's position (state 1) or the animation's (state 3); (0, 0) otherwise.
void layerPosition(int32_t layer, int32_t* x, int32_t* y);
// Brings every running transition, the shake and the music queue to their end state at once.
void settleAll();

// Shake of every layer sprite: pattern kind 0..3, played count times (at least once).
inline constexpr int kShakePatternCount = 4;
void startShake(int32_t count, int32_t kind);
// Advances by frames; true when sprites moved. Instant ends it.
bool stepShake(int32_t frames, bool instant);
void endShake();
// The layer's sprite has been replaced (a dissolve or an animation ended): a shake that moved
// outgoing, last seen at (outgoingX, outgoingY), moves the layer's new sprite instead and puts it
// back where outgoing would have gone, shifted by the new sprite's offset from outgoing.
void shakeHandOver(int32_t layer, const lmfSPRITE* outgoing, int32_t outgoingX, int32_t outgoingY);
// The (dx, dy) offset of step index of a pattern, and the pattern's step count.
int32_t shakePatternLength(int32_t kind);
void shakeOffset(int32_t kind, int32_t step, int32_t* dx, int32_t* dy);

// Starts the queued music once nothing plays.
void serviceMusicQueue();

// The timer callback of a run: music queue, screen fade, layer effects, shake, one refresh.
void scenarioTick(uintptr_t user, int32_t frames);
// Its idle check: no music queued, no screen fade, no layer effect and no shake running, so the
// tick has nothing to do until input starts something.
bool scenarioTickIdle(uintptr_t user);
// Whether the instant rule holds now (effects off, a skip mode, or Control held).
bool transitionsInstant();
