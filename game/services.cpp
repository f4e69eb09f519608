// The null effects (the immediate end state of every transition) and the design's operations
// that reach the screens and the program through the current engine.
#include "game/services.h"

#include <algorithm>

#include "game/engine.h"
#include "game/game_state.h"
#include "game/layers.h"
#include "gfx/loaders.h"
#include "gfx/presenter.h"
#include "gfx/screen.h"
#include "platform/frame.h"
#include "platform/screen_input.h"

namespace {

// The shortest fade that still lasts one frame.
constexpr int32_t kShortestFadeMs = 17;

}  // namespace

// The duration is ignored; the layer takes its target opacity at once and no fade stays running.
void NullEffects::layerFadeStart(int32_t layer, int32_t targetOpacity, int32_t) {
    LayerSlot& slot = layerAt(layer);
    slot.fade.active = false;
    slot.opacity = targetOpacity;
    if (slot.sprite) lmfSpriteSetTransparency(slot.sprite, opacityTransparency(targetOpacity));
}

void NullEffects::layerFadeFinish(int32_t layer) { layerAt(layer).fade.active = false; }

void NullEffects::layerDissolveStart(int32_t layer, const char* name, int32_t, int32_t) {
    LayerSlot& slot = layerAt(layer);
    // A running move or fade is finished first, so the position read next is where that transition
    // ends.
    if (slot.move.active) layerMoveFinish(layer);
    if (slot.fade.active) layerFadeFinish(layer);
    int32_t x = 0;
    int32_t y = 0;
    layerPosition(layer, &x, &y);
    lmfIMAGE_PNG* image = loadImage("%s", name);
    // If the image does not load, the layer keeps its old sprite and name.
    if (!image) return;
    storeShortName(slot.name, name);
    if (slot.sprite) lmfSpriteRemove(slot.sprite);
    // The new sprite goes at the old position and the layer's depth.
    slot.sprite = AddSprite(mainScreen, x, y, layerZ(layer), image, 0);
    lmfImageRelease(image);
    slot.opacity = 100;
}

void NullEffects::layerDissolveFinish(int32_t layer) { layerAt(layer).dissolve.active = false; }

void NullEffects::layerMoveStart(int32_t layer, int32_t dx, int32_t dy, int32_t) {
    LayerSlot& slot = layerAt(layer);
    slot.move.active = false;
    // The offset is applied to the sprite's current rectangle at once, and the duration is
    // ignored.
    if (slot.sprite) lmfSpriteMove(slot.sprite, slot.sprite->rect.left + dx, slot.sprite->rect.top + dy);
}

void NullEffects::layerMoveFinish(int32_t layer) { layerAt(layer).move.active = false; }

void NullEffects::screenFadeStart(int32_t gdiColour, int32_t, bool fadeIn) {
    // Any earlier overlay is removed first, so at most one overlay exists. A fade in ends on the
    // plain screen and adds none.
    screenFadeRemoveOverlay();
    if (fadeIn || !mainScreen) return;
    lmfIMAGE_BMP* image = createSolidImage(kMainScreenWidth, kMainScreenHeight, static_cast<uint32_t>(gdiColour));
    if (!image) return;
    // A fade out ends with a full-screen sprite of its colour. That sprite stays until
    // screenFadeRemoveOverlay or screenFadeForgetOverlay runs.
    overlay_ = AddSprite(mainScreen, 0, 0, kFadeOverlayDepth, image, 0);
    lmfImageRelease(image);
}

void NullEffects::screenFadeFinish() { refreshScreen(); }

void NullEffects::screenFadeRemoveOverlay() {
    if (overlay_) lmfSpriteRemove(overlay_);
    overlay_ = nullptr;
}

EffectServices& gameEffects() { return engine().effects(); }
ScreenServices& gameScreens() { return engine().screens(); }

// These forward to the screens of whichever engine is current at the time of the call.
int32_t ConfirmDialog(int32_t kind) { return gameScreens().confirmDialog(kind); }
int32_t InGameMenu() { return gameScreens().inGameMenu(); }
int32_t SaveLoadScreen(bool saveMode) { return gameScreens().saveLoadScreen(saveMode); }
void setFullScreen(bool fullScreen) { engine().display().setFullScreen(fullScreen); }

void startScreenFade(int32_t gdiColour, int32_t ms, bool fadeIn) {
    // A shorter duration is raised to one frame; for example, 0 ms becomes 17.
    gameEffects().screenFadeStart(gdiColour, std::max(ms, kShortestFadeMs), fadeIn);
}
