// Opacity fade, dissolve and move of a layer, and the screen colour fade. Values are kept in
// single-precision floats and handed to the sprites truncated toward zero.
#include "effects/transitions.h"

#include <algorithm>

#include "gfx/loaders.h"
#include "game/engine.h"
#include "game/layers.h"
#include "game/script.h"
#include "gfx/presenter.h"
#include "platform/frame.h"

namespace {

// The transparency that opacity 0 maps to; dissolves and screen fades run between 0, fully shown,
// and this value.
constexpr int32_t kInvisible = 256;

// (end - start) / frames, with no infinity for a duration under one frame (which ends at the
// first step anyway).
float stepPerFrame(float start, float end, int32_t frames) { return frames > 0 ? (end - start) / frames : end - start; }

}  // namespace

// The records keep single-precision values in the game's double fields: every sum is taken in
// float, as the transitions are specified, so truncated positions come out the same.
static float asFloat(double value) { return static_cast<float>(value); }

// A fade already running is abandoned at its target opacity without touching the sprite, so the
// new fade starts from that value; a duration of zero or less applies the target at once.
void layerFadeStart(int32_t layer, int32_t targetOpacity, int32_t milliseconds) {
    if (!layerInRange(layer)) return;
    LayerSlot& slot = layerAt(layer);
    LayerOpacityFade& fade = slot.fade;
    if (fade.active) {
        slot.opacity = fade.target;
        fade.active = false;
    }
    const int32_t current = opacityTransparency(slot.opacity);
    const int32_t end = opacityTransparency(targetOpacity);
    if (milliseconds <= 0) {
        slot.opacity = targetOpacity;
        lmfSpriteSetTransparency(slot.sprite, end);
        return;
    }
    fade.target = targetOpacity;
    fade.active = true;
    fade.framesDone = 0;
    // A positive duration under one frame gives 0 frames; stepPerFrame then takes the whole
    // distance and the first step ends the fade.
    fade.frames = durationFrames(milliseconds);
    fade.startTransparency = current;
    fade.endTransparency = end;
    fade.current = static_cast<float>(current);
    // From opacity 100 to 50 over 30 frames the transparency goes from 0 to 128 by about 4.27 a
    // frame.
    fade.step = stepPerFrame(static_cast<float>(current), static_cast<float>(end), fade.frames);
}

// False for an empty layer or no fade. The last step, or any step with instant, lands exactly on
// the end transparency instead of the accumulated float, then finishes, which stores the target
// opacity.
bool layerFadeStep(int32_t layer, int32_t frames, bool instant) {
    if (!layerInRange(layer)) return false;
    LayerSlot& slot = layerAt(layer);
    LayerOpacityFade& fade = slot.fade;
    if (slot.state == kLayerEmpty || !fade.active) return false;
    float current = asFloat(fade.current) + frames * asFloat(fade.step);
    if (fade.framesDone + frames >= fade.frames || instant) {
        fade.framesDone = fade.frames;
        current = static_cast<float>(fade.endTransparency);
    }
    fade.current = current;
    // Truncated toward zero: 4.27 after one frame shows as 4.
    lmfSpriteSetTransparency(slot.sprite, static_cast<int32_t>(current));
    fade.framesDone += frames;
    if (fade.framesDone >= fade.frames) layerFadeFinish(layer);
    return true;
}

void layerFadeFinish(int32_t layer) {
    if (!layerInRange(layer)) return;
    LayerSlot& slot = layerAt(layer);
    LayerOpacityFade& fade = slot.fade;
    if (!fade.active) return;
    lmfSpriteSetTransparency(slot.sprite, fade.endTransparency);
    fade.active = false;
    slot.opacity = fade.target;
}

// Refreshes the screen once, and only when at least one fade was finished.
void layerFadeFinishAll() {
    bool any = false;
    for (int32_t n = 0; n < kLayerCount; ++n)
        if (layerAt(n).fade.active) {
            layerFadeFinish(n);
            any = true;
        }
    if (any) refreshScreen();
}

// Only an image layer dissolves. Running transitions are finished first, the move included, so the
// incoming picture takes the outgoing sprite's final position; if the picture fails to load, they
// stay finished and nothing else changes.
void layerDissolveStart(int32_t layer, const char* imageName, int32_t milliseconds, int32_t mode) {
    if (!layerInRange(layer) || !mainScreen) return;
    LayerSlot& slot = layerAt(layer);
    if (slot.state != kLayerImage) return;
    layerDissolveFinish(layer);
    layerFadeFinish(layer);
    layerMoveFinish(layer);
    const int32_t left = slot.sprite ? slot.sprite->rect.left : 0;
    const int32_t top = slot.sprite ? slot.sprite->rect.top : 0;
    lmfIMAGE_PNG* image = loadImage("%s", imageName);
    if (!image) return;
    storeShortName(slot.name, imageName);
    LayerDissolve& dissolve = slot.dissolve;
    dissolve.incoming = AddSprite(mainScreen, left, top, layerZ(layer), image, 0);
    // The incoming sprite starts invisible at the layer's depth; its transparency falls from 256
    // to 0 over the duration.
    lmfSpriteSetTransparency(dissolve.incoming, kInvisible);
    lmfImageRelease(image);
    dissolve.oldTransparency = 0;
    dissolve.incomingTransparency = kInvisible;
    dissolve.mode = mode;
    dissolve.framesDone = 0;
    dissolve.active = true;
    dissolve.frames = durationFrames(milliseconds);
    dissolve.step = stepPerFrame(0, kInvisible, dissolve.frames);
}

bool layerDissolveStep(int32_t layer, int32_t frames, bool instant) {
    if (!layerInRange(layer)) return false;
    LayerSlot& slot = layerAt(layer);
    LayerDissolve& dissolve = slot.dissolve;
    if (!dissolve.active) return false;
    const float step = asFloat(dissolve.step);
    float oldTransparency = asFloat(dissolve.oldTransparency);
    float newTransparency = asFloat(dissolve.incomingTransparency);
    // Only mode 1 fades the old picture out alongside; otherwise it stays fully shown until the
    // last step hides it. Over 32 frames each moves by 8, so after 4 frames mode 1 has the old at
    // 32 and the new at 224.
    if (dissolve.mode == 1) oldTransparency += frames * step;
    newTransparency -= frames * step;
    if (dissolve.framesDone + frames >= dissolve.frames || instant) {
        dissolve.framesDone = dissolve.frames;
        oldTransparency = kInvisible;
        newTransparency = 0;
    }
    dissolve.oldTransparency = oldTransparency;
    dissolve.incomingTransparency = newTransparency;
    lmfSpriteSetTransparency(dissolve.incoming, static_cast<int32_t>(newTransparency));
    // The incoming sprite follows the layer's sprite, so anything that moves that sprite during
    // the dissolve carries both.
    if (slot.sprite) lmfSpriteMove(dissolve.incoming, slot.sprite->rect.left, slot.sprite->rect.top);
    lmfSpriteSetTransparency(slot.sprite, static_cast<int32_t>(oldTransparency));
    dissolve.framesDone += frames;
    if (dissolve.framesDone >= dissolve.frames) layerDissolveFinish(layer);
    return true;
}

// Swaps the incoming sprite into the slot and resets opacity to 100. The old position is read
// before shakeHandOver gets the old sprite, which is removed only afterwards.
void layerDissolveFinish(int32_t layer) {
    if (!layerInRange(layer)) return;
    LayerSlot& slot = layerAt(layer);
    LayerDissolve& dissolve = slot.dissolve;
    if (!dissolve.active) return;
    dissolve.active = false;
    lmfSpriteSetTransparency(dissolve.incoming, 0);
    lmfSPRITE* outgoing = slot.sprite;
    const int32_t outgoingX = outgoing ? outgoing->rect.left : 0;
    const int32_t outgoingY = outgoing ? outgoing->rect.top : 0;
    slot.sprite = dissolve.incoming;
    dissolve.incoming = nullptr;
    slot.opacity = 100;
    shakeHandOver(layer, outgoing, outgoingX, outgoingY);
    if (outgoing) lmfSpriteRemove(outgoing);
}

// Finishing a previous move first snaps the sprite to that move's end, so the new one starts
// there; without a sprite the start is (0, 0).
void layerMoveStart(int32_t layer, int32_t dx, int32_t dy, int32_t milliseconds) {
    if (!layerInRange(layer)) return;
    layerMoveFinish(layer);
    LayerSlot& slot = layerAt(layer);
    LayerMove& move = slot.move;
    move.framesDone = 0;
    move.dx = dx;
    move.dy = dy;
    move.frames = durationFrames(milliseconds);
    move.startX = slot.sprite ? slot.sprite->rect.left : 0;
    move.startY = slot.sprite ? slot.sprite->rect.top : 0;
    move.currentX = static_cast<float>(move.startX);
    move.currentY = static_cast<float>(move.startY);
    // A dx of 100 over 30 frames is about 3.33 px a frame.
    move.stepX = stepPerFrame(0, static_cast<float>(dx), move.frames);
    move.stepY = stepPerFrame(0, static_cast<float>(dy), move.frames);
    move.active = true;
}

bool layerMoveStep(int32_t layer, int32_t frames, bool instant) {
    if (!layerInRange(layer)) return false;
    LayerSlot& slot = layerAt(layer);
    LayerMove& move = slot.move;
    if (slot.state == kLayerEmpty || !move.active) return false;
    float x = asFloat(move.currentX) + frames * asFloat(move.stepX);
    float y = asFloat(move.currentY) + frames * asFloat(move.stepY);
    // The last step uses start plus offset exactly, so accumulated float error never leaves the
    // sprite off its target.
    if (move.framesDone + frames >= move.frames || instant) {
        move.framesDone = move.frames;
        x = static_cast<float>(move.startX + move.dx);
        y = static_cast<float>(move.startY + move.dy);
    }
    move.currentX = x;
    move.currentY = y;
    if (lmfSPRITE* sprite = slot.sprite) {
        // Set in two moves: x keeping the current top, then y keeping the new left.
        lmfSpriteMove(sprite, static_cast<int32_t>(x), sprite->rect.top);
        lmfSpriteMove(sprite, sprite->rect.left, static_cast<int32_t>(y));
    }
    move.framesDone += frames;
    if (move.framesDone >= move.frames) layerMoveFinish(layer);
    return true;
}

// Snaps the sprite to start plus offset, the same end the last step reaches.
void layerMoveFinish(int32_t layer) {
    if (!layerInRange(layer)) return;
    LayerSlot& slot = layerAt(layer);
    LayerMove& move = slot.move;
    if (!move.active) return;
    if (lmfSPRITE* sprite = slot.sprite) {
        lmfSpriteMove(sprite, move.startX + move.dx, sprite->rect.top);
        lmfSpriteMove(sprite, sprite->rect.left, move.startY + move.dy);
    }
    move.active = false;
}

void layerMoveFinishAll() {
    bool any = false;
    for (int32_t n = 0; n < kLayerCount; ++n)
        if (layerAt(n).move.active) {
            layerMoveFinish(n);
            any = true;
        }
    if (any) refreshScreen();
}

// The screen fade state lives in the engine and is shared by every screen fade call here.
ScreenFade& screenFadeState() { return engine().screenFade(); }

void screenFadeStart(uint32_t gdiColour, int32_t milliseconds, bool fadeIn) {
    ScreenFade& fade = screenFadeState();
    if (fade.active) screenFadeFinish();
    // Any earlier overlay is removed before the new one is made, including one a finished fade-out
    // left covering the screen.
    screenFadeRemoveOverlay();
    // Fade-in runs the overlay from 0, solid colour, to 256, invisible; fade-out the reverse.
    fade.start = fadeIn ? 0.0f : static_cast<float>(kInvisible);
    fade.end = fadeIn ? static_cast<float>(kInvisible) : 0.0f;
    fade.current = fade.start;
    // At least 1 ms is asked for; if that still comes to 0 frames, the whole distance is one step.
    fade.frames = durationFrames(std::max(milliseconds, 1));
    fade.step = stepPerFrame(fade.start, fade.end, fade.frames);
    fade.elapsed = 0;
    fade.active = true;
    // Without mainScreen the fade still runs as state, with no overlay to change.
    if (!mainScreen) return;
    lmfIMAGE_BMP* colour = createSolidImage(kMainScreenWidth, kMainScreenHeight, gdiColour);
    fade.overlay = AddSprite(mainScreen, 0, 0, kScreenFadeZ, colour, 0);
    lmfSpriteSetTransparency(fade.overlay, static_cast<int32_t>(fade.start));
    lmfImageRelease(colour);
}

// There is no instant path: the step reaching the frame count sets the end value exactly, then
// finishes.
bool screenFadeStep(int32_t frames) {
    ScreenFade& fade = screenFadeState();
    if (!fade.active) return false;
    fade.current += frames * fade.step;
    if (fade.elapsed + frames >= fade.frames) fade.current = fade.end;
    lmfSpriteSetTransparency(fade.overlay, static_cast<int32_t>(fade.current));
    fade.elapsed += frames;
    if (fade.elapsed >= fade.frames) screenFadeFinish();
    return true;
}

// Leaves the overlay in place at its end transparency; removing it is left to
// screenFadeRemoveOverlay.
void screenFadeFinish() {
    ScreenFade& fade = screenFadeState();
    if (!fade.active) return;
    lmfSpriteSetTransparency(fade.overlay, static_cast<int32_t>(fade.end));
    refreshScreen();
    fade.active = false;
}

bool screenFadeActive() { return screenFadeState().active; }

void screenFadeRemoveOverlay() {
    ScreenFade& fade = screenFadeState();
    if (fade.overlay) lmfSpriteRemove(fade.overlay);
    fade.overlay = nullptr;
}

// Drops the overlay pointer without removing the sprite, and stops the fade without the end
// transparency or refresh that screenFadeFinish applies.
void screenFadeForgetOverlay() {
    ScreenFade& fade = screenFadeState();
    fade.overlay = nullptr;
    fade.active = false;
}
