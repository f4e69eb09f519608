// Sprite hit test and the black fades over mainScreen, paced by lmfWait.
#include "platform/screen_input.h"

#include "gfx/loaders.h"
#include "gfx/presenter.h"
#include "platform/frame.h"
#include "platform/game_input.h"

namespace {

constexpr int32_t kOpaque = 0;
constexpr int32_t kInvisible = 256;

lmfSPRITE* overlay = nullptr;

// frames = ms x 1000 / 16666 and step = 256 / frames; under one frame is one step. Past 256
// frames (about 4.3 s) the quotient is 0: such a fade moves one step a frame instead of never
// ending.
int32_t fadeStep(int32_t durationMillis) {
    const int32_t frames = durationFrames(durationMillis);
    if (frames < 1) return 256;
    return frames > 256 ? 1 : static_cast<int32_t>(256 / frames);
}

lmfSPRITE* placeOverlay(int32_t transparency) {
    if (!mainScreen) return nullptr;
    lmfIMAGE_BMP* black = createSolidImage(kClientWidth, kClientHeight, 0);
    if (!black) return nullptr;
    lmfSPRITE* sprite = AddSprite(mainScreen, 0, 0, kFadeOverlayDepth, black, 0);
    lmfSpriteSetTransparency(sprite, transparency);
    lmfImageRelease(black);
    return sprite;
}

void removeOverlay() {
    if (overlay) lmfSpriteRemove(overlay);
    overlay = nullptr;
}

}  // namespace

bool mouseInRect(const lmfRECT& rect) { return mouseInRect(rect.left, rect.top, rect.right, rect.bottom); }

bool mouseOverSprite(const lmfSPRITE* sprite) { return sprite && mouseInRect(sprite->rect); }

void fadeToBlack(int32_t durationMillis, bool removeAtEnd) {
    const int32_t step = fadeStep(durationMillis);
    removeOverlay();  // a black overlay still standing from an earlier fade is replaced, not lost
    overlay = placeOverlay(kInvisible);
    if (!overlay) return;
    int32_t t = kInvisible;
    int32_t anchor = 0;
    int32_t n = lmfWait(kFrameMicros, &anchor);
    while (n != 0) {
        t -= step * n;
        if (t < kOpaque) t = kOpaque;
        lmfSpriteSetTransparency(overlay, t);
        refreshScreen();
        if (t < 1) break;
        n = lmfWait(kFrameMicros, &anchor);
    }
    if (removeAtEnd) removeOverlay();
}

void fadeFromBlack(int32_t durationMillis) {
    const int32_t step = fadeStep(durationMillis);
    removeOverlay();
    overlay = placeOverlay(kOpaque);
    if (!overlay) return;
    int32_t t = kOpaque;
    int32_t anchor = 0;
    int32_t n = lmfWait(kFrameMicros, &anchor);
    while (n != 0) {
        t += step * n;
        if (t > kInvisible) t = kInvisible;
        lmfSpriteSetTransparency(overlay, t);
        refreshScreen();
        if (t > 255) break;
        n = lmfWait(kFrameMicros, &anchor);
    }
    removeOverlay();
}

lmfSPRITE* fadeOverlaySprite() { return overlay; }

void forgetFadeOverlay() { overlay = nullptr; }
