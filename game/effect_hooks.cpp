// Dispatch to the installed effects, with the immediate end state when none is installed.
#include "game/effect_hooks.h"

#include <algorithm>
#include <cstring>

#include "game/game_state.h"
#include "game/layers.h"
#include "gfx/loaders.h"
#include "gfx/presenter.h"
#include "gfx/screen.h"
#include "platform/frame.h"

namespace {

// Null means every fx operation below takes its immediate fallback.
const EffectHooks* installed = nullptr;
constexpr int32_t kOverlayDepth = 8500;
// The shortest fade that still lasts one frame.
constexpr int32_t kShortestFadeMs = 17;

// The overlay of the immediate screen fade.
lmfSPRITE* overlay = nullptr;

// Yields the table's entry, or null when no table is installed. Callers therefore treat a missing
// table and a null entry the same way.
template <typename F>
F hook(F EffectHooks::* member) {
    return installed ? installed->*member : nullptr;
}

}  // namespace

void setEffectHooks(const EffectHooks* hooks) { installed = hooks; }
const EffectHooks* effectHooks() { return installed; }

namespace fx {

void particlesStart(int32_t layer, int32_t kind) {
    // Particles have no fallback: without a hook nothing is drawn.
    if (auto f = hook(&EffectHooks::particlesStart)) f(layer, kind);
}
bool particlesStep(int32_t layer, int32_t frames) {
    auto f = hook(&EffectHooks::particlesStep);
    // Without a hook a step reports false, meaning nothing changed.
    return f && f(layer, frames);
}
void particlesFree(int32_t layer) {
    if (auto f = hook(&EffectHooks::particlesFree)) f(layer);
}

// The fallback jumps straight to the target opacity, marks the fade inactive and applies the
// matching transparency when the layer has a sprite.
void layerFadeStart(int32_t layer, int32_t targetOpacity, int32_t ms) {
    if (auto f = hook(&EffectHooks::layerFadeStart)) return f(layer, targetOpacity, ms);
    LayerSlot& slot = layerAt(layer);
    slot.fade.active = false;
    slot.opacity = targetOpacity;
    if (slot.sprite) lmfSpriteSetTransparency(slot.sprite, opacityTransparency(targetOpacity));
}
bool layerFadeStep(int32_t layer, int32_t frames, bool instant) {
    auto f = hook(&EffectHooks::layerFadeStep);
    return f && f(layer, frames, instant);
}
void layerFadeFinish(int32_t layer) {
    if (auto f = hook(&EffectHooks::layerFadeFinish)) f(layer);
    // Cleared after the hook as well, so the slot reads inactive whichever path ran.
    layerAt(layer).fade.active = false;
}

// The fallback swaps the image at once. A running move and fade are finished first, so the
// position read next is their end position.
void layerDissolveStart(int32_t layer, const char* name, int32_t ms, int32_t mode) {
    if (auto f = hook(&EffectHooks::layerDissolveStart)) return f(layer, name, ms, mode);
    LayerSlot& slot = layerAt(layer);
    if (slot.move.active) layerMoveFinish(layer);
    if (slot.fade.active) layerFadeFinish(layer);
    int32_t x = 0;
    int32_t y = 0;
    // The position is read before the old sprite is removed, so the new image takes the old one's
    // place.
    layerPosition(layer, &x, &y);
    lmfIMAGE_PNG* image = loadImage("%s", name);
    // A missing image leaves the layer, its name and its sprite untouched.
    if (!image) return;
    storeShortName(slot.name, name);
    if (slot.sprite) lmfSpriteRemove(slot.sprite);
    slot.sprite = AddSprite(mainScreen, x, y, layerZ(layer), image, 0);
    lmfImageRelease(image);
    // The opacity is recorded as full, but no transparency is applied to the new sprite.
    slot.opacity = 100;
}
bool layerDissolveStep(int32_t layer, int32_t frames, bool instant) {
    auto f = hook(&EffectHooks::layerDissolveStep);
    return f && f(layer, frames, instant);
}
void layerDissolveFinish(int32_t layer) {
    if (auto f = hook(&EffectHooks::layerDissolveFinish)) f(layer);
    // Always cleared, so the dissolve reads finished after either path.
    layerAt(layer).dissolve.active = false;
}

void layerMoveStart(int32_t layer, int32_t dx, int32_t dy, int32_t ms) {
    // The fallback moves the sprite by the whole offset at once from its current rectangle. A
    // layer without a sprite only loses its active flag.
    if (auto f = hook(&EffectHooks::layerMoveStart)) return f(layer, dx, dy, ms);
    LayerSlot& slot = layerAt(layer);
    slot.move.active = false;
    if (slot.sprite) lmfSpriteMove(slot.sprite, slot.sprite->rect.left + dx, slot.sprite->rect.top + dy);
}
bool layerMoveStep(int32_t layer, int32_t frames, bool instant) {
    auto f = hook(&EffectHooks::layerMoveStep);
    return f && f(layer, frames, instant);
}
void layerMoveFinish(int32_t layer) {
    if (auto f = hook(&EffectHooks::layerMoveFinish)) f(layer);
    layerAt(layer).move.active = false;
}

void screenFadeStart(int32_t gdiColour, int32_t ms, bool fadeIn) {
    // A fade under one frame would have no frames to divide its change by.
    ms = std::max(ms, kShortestFadeMs);
    // The clamped duration reaches an installed hook too.
    if (auto f = hook(&EffectHooks::screenFadeStart)) return f(gdiColour, ms, fadeIn);
    // The fallback first drops any earlier overlay. A fade-in then ends with the picture
    // uncovered, and a fade-out leaves a full-screen solid sprite at depth 8500 until removed.
    screenFadeRemoveOverlay();
    if (fadeIn || !mainScreen) return;
    lmfIMAGE_BMP* image = createSolidImage(kMainScreenWidth, kMainScreenHeight, static_cast<uint32_t>(gdiColour));
    if (!image) return;
    overlay = AddSprite(mainScreen, 0, 0, kOverlayDepth, image, 0);
    lmfImageRelease(image);
}
bool screenFadeStep(int32_t frames) {
    auto f = hook(&EffectHooks::screenFadeStep);
    return f && f(frames);
}
void screenFadeFinish() {
    if (auto f = hook(&EffectHooks::screenFadeFinish)) return f();
    // The fallback has nothing left to run and only redraws.
    refreshScreen();
}
bool screenFadeActive() {
    auto f = hook(&EffectHooks::screenFadeActive);
    // Without a hook no fade is ever in progress: the immediate fade finishes as it starts.
    return f && f();
}
void screenFadeRemoveOverlay() {
    if (auto f = hook(&EffectHooks::screenFadeRemoveOverlay)) return f();
    // Removes only the overlay the fallback made. Once a hook is installed, its own entry handles
    // removal.
    if (overlay) lmfSpriteRemove(overlay);
    overlay = nullptr;
}

void animationStart(int32_t layer, const char* name, int32_t x, int32_t y) {
    if (auto f = hook(&EffectHooks::animationStart)) f(layer, name, x, y);
}
bool animationStep(int32_t layer, int32_t frames) {
    auto f = hook(&EffectHooks::animationStep);
    return f && f(layer, frames);
}
void animationFinish(int32_t layer) {
    if (auto f = hook(&EffectHooks::animationFinish)) f(layer);
}
bool animationLoops(int32_t layer) {
    auto f = hook(&EffectHooks::animationLoops);
    return f && f(layer);
}
bool animationRemovedAtEnd(int32_t layer) {
    auto f = hook(&EffectHooks::animationRemovedAtEnd);
    // Both animation queries report false without a hook, so callers neither loop nor remove.
    return f && f(layer);
}
void playMovie(int32_t number) {
    // Without a hook no movie plays and the call returns at once.
    if (auto f = hook(&EffectHooks::playMovie)) f(number);
}

}  // namespace fx

// Forgets the immediate fade's overlay once mainScreen's sprites are gone (end of the program).
void forgetImmediateFadeOverlay() { overlay = nullptr; }
