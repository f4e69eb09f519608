// Opacity fade, dissolve and move of a layer, and the screen colour fade. Values are kept in
// single-precision floats and handed to the sprites truncated toward zero.
#include "effects/transitions.h"

#include <algorithm>

#include "gfx/loaders.h"
#include "gfx/presenter.h"

namespace {

constexpr int32_t kInvisible = 256;

// (end - start) / frames, with no infinity for a duration under one frame (which ends at the
// first step anyway).
float stepPerFrame(float start, float end, int32_t frames) { return frames > 0 ? (end - start) / frames : end - start; }

}  // namespace

void layerFadeStart(EffectLayer& layer, int32_t targetOpacity, int32_t milliseconds) {
    LayerOpacityFade& fade = layer.fade;
    if (fade.active) {
        layer.opacity = fade.targetOpacity;
        fade.active = false;
    }
    const float current = static_cast<float>(opacityTransparency(layer.opacity));
    const float end = static_cast<float>(opacityTransparency(targetOpacity));
    if (milliseconds <= 0) {
        layer.opacity = targetOpacity;
        lmfSpriteSetTransparency(layer.sprite, static_cast<int32_t>(end));
        return;
    }
    fade.targetOpacity = targetOpacity;
    fade.active = true;
    fade.elapsed = 0;
    fade.frames = durationFrames(milliseconds);
    fade.current = current;
    fade.target = end;
    fade.step = stepPerFrame(current, end, fade.frames);
}

bool layerFadeStep(EffectLayer& layer, int32_t frames, bool instant) {
    LayerOpacityFade& fade = layer.fade;
    if (layer.state == kLayerEmpty || !fade.active) return false;
    fade.current += frames * fade.step;
    if (fade.elapsed + frames >= fade.frames || instant) {
        fade.elapsed = fade.frames;
        fade.current = fade.target;
    }
    lmfSpriteSetTransparency(layer.sprite, static_cast<int32_t>(fade.current));
    fade.elapsed += frames;
    if (fade.elapsed >= fade.frames) layerFadeFinish(layer);
    return true;
}

void layerFadeFinish(EffectLayer& layer) {
    LayerOpacityFade& fade = layer.fade;
    if (!fade.active) return;
    lmfSpriteSetTransparency(layer.sprite, static_cast<int32_t>(fade.target));
    fade.active = false;
    layer.opacity = fade.targetOpacity;
}

void layerFadeFinishAll(EffectLayer* layers, int32_t count) {
    bool any = false;
    for (int32_t i = 0; i < count; ++i)
        if (layers[i].fade.active) {
            layerFadeFinish(layers[i]);
            any = true;
        }
    if (any) refreshScreen();
}

void layerDissolveStart(EffectLayer& layer, const char* imageName, int32_t milliseconds, int32_t mode) {
    if (layer.state != kLayerImage) return;
    layerDissolveFinish(layer);
    layerFadeFinish(layer);
    layerMoveFinish(layer);
    const int32_t left = layer.sprite ? layer.sprite->rect.left : 0;
    const int32_t top = layer.sprite ? layer.sprite->rect.top : 0;
    lmfIMAGE_PNG* image = loadImage("%s", imageName);
    if (!image) return;
    setLayerName(layer, imageName);
    LayerDissolve& dissolve = layer.dissolve;
    dissolve.incoming = AddSprite(mainScreen, left, top, layerZ(layer.number), image, 0);
    lmfSpriteSetTransparency(dissolve.incoming, kInvisible);
    lmfImageRelease(image);
    dissolve.oldTransparency = 0;
    dissolve.newTransparency = kInvisible;
    dissolve.mode = static_cast<uint8_t>(mode);
    dissolve.elapsed = 0;
    dissolve.active = true;
    dissolve.frames = durationFrames(milliseconds);
    dissolve.step = stepPerFrame(0, kInvisible, dissolve.frames);
}

bool layerDissolveStep(EffectLayer& layer, int32_t frames, bool instant) {
    LayerDissolve& dissolve = layer.dissolve;
    if (!dissolve.active) return false;
    if (dissolve.mode == 1) dissolve.oldTransparency += frames * dissolve.step;
    dissolve.newTransparency -= frames * dissolve.step;
    if (dissolve.elapsed + frames >= dissolve.frames || instant) {
        dissolve.elapsed = dissolve.frames;
        dissolve.oldTransparency = kInvisible;
        dissolve.newTransparency = 0;
    }
    lmfSpriteSetTransparency(dissolve.incoming, static_cast<int32_t>(dissolve.newTransparency));
    if (layer.sprite) lmfSpriteMove(dissolve.incoming, layer.sprite->rect.left, layer.sprite->rect.top);
    lmfSpriteSetTransparency(layer.sprite, static_cast<int32_t>(dissolve.oldTransparency));
    dissolve.elapsed += frames;
    if (dissolve.elapsed >= dissolve.frames) layerDissolveFinish(layer);
    return true;
}

void layerDissolveFinish(EffectLayer& layer) {
    LayerDissolve& dissolve = layer.dissolve;
    if (!dissolve.active) return;
    dissolve.active = false;
    lmfSpriteSetTransparency(dissolve.incoming, 0);
    if (layer.sprite) lmfSpriteRemove(layer.sprite);
    layer.sprite = dissolve.incoming;
    dissolve.incoming = nullptr;
    layer.opacity = 100;
}

void layerMoveStart(EffectLayer& layer, int32_t dx, int32_t dy, int32_t milliseconds) {
    layerMoveFinish(layer);
    LayerMove& move = layer.move;
    move.elapsed = 0;
    move.dx = dx;
    move.dy = dy;
    move.frames = durationFrames(milliseconds);
    move.startX = layer.sprite ? layer.sprite->rect.left : 0;
    move.startY = layer.sprite ? layer.sprite->rect.top : 0;
    move.currentX = static_cast<float>(move.startX);
    move.currentY = static_cast<float>(move.startY);
    move.stepX = stepPerFrame(0, static_cast<float>(dx), move.frames);
    move.stepY = stepPerFrame(0, static_cast<float>(dy), move.frames);
    move.active = true;
}

bool layerMoveStep(EffectLayer& layer, int32_t frames, bool instant) {
    LayerMove& move = layer.move;
    if (layer.state == kLayerEmpty || !move.active) return false;
    move.currentX += frames * move.stepX;
    move.currentY += frames * move.stepY;
    if (move.elapsed + frames >= move.frames || instant) {
        move.elapsed = move.frames;
        move.currentX = static_cast<float>(move.startX + move.dx);
        move.currentY = static_cast<float>(move.startY + move.dy);
    }
    if (lmfSPRITE* sprite = layer.sprite) {
        lmfSpriteMove(sprite, static_cast<int32_t>(move.currentX), sprite->rect.top);
        lmfSpriteMove(sprite, sprite->rect.left, static_cast<int32_t>(move.currentY));
    }
    move.elapsed += frames;
    if (move.elapsed >= move.frames) layerMoveFinish(layer);
    return true;
}

void layerMoveFinish(EffectLayer& layer) {
    LayerMove& move = layer.move;
    if (!move.active) return;
    if (lmfSPRITE* sprite = layer.sprite) {
        lmfSpriteMove(sprite, move.startX + move.dx, sprite->rect.top);
        lmfSpriteMove(sprite, sprite->rect.left, move.startY + move.dy);
    }
    move.active = false;
}

void layerMoveFinishAll(EffectLayer* layers, int32_t count) {
    bool any = false;
    for (int32_t i = 0; i < count; ++i)
        if (layers[i].move.active) {
            layerMoveFinish(layers[i]);
            any = true;
        }
    if (any) refreshScreen();
}

ScreenFade& screenFadeState() {
    static ScreenFade fade;
    return fade;
}

void screenFadeStart(uint32_t gdiColour, int32_t milliseconds, bool fadeIn) {
    ScreenFade& fade = screenFadeState();
    if (fade.active) screenFadeFinish();
    screenFadeRemoveOverlay();
    fade.start = fadeIn ? 0.0f : static_cast<float>(kInvisible);
    fade.end = fadeIn ? static_cast<float>(kInvisible) : 0.0f;
    fade.current = fade.start;
    fade.frames = durationFrames(std::max(milliseconds, 1));
    fade.step = stepPerFrame(fade.start, fade.end, fade.frames);
    fade.elapsed = 0;
    fade.active = true;
    lmfIMAGE_BMP* colour = createSolidImage(kMainScreenWidth, kMainScreenHeight, gdiColour);
    fade.overlay = AddSprite(mainScreen, 0, 0, kScreenFadeZ, colour, 0);
    lmfSpriteSetTransparency(fade.overlay, static_cast<int32_t>(fade.start));
    lmfImageRelease(colour);
}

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

void screenFadeFinish() {
    ScreenFade& fade = screenFadeState();
    if (!fade.active) return;
    lmfSpriteSetTransparency(fade.overlay, static_cast<int32_t>(fade.end));
    refreshScreen();
    fade.active = false;
}

void screenFadeRemoveOverlay() {
    ScreenFade& fade = screenFadeState();
    if (fade.overlay) lmfSpriteRemove(fade.overlay);
    fade.overlay = nullptr;
}
