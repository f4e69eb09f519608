// Layer records on mainScreen, settling, the shake patterns, the music queue and the scenario tick.
#include "game/layers.h"

#include <algorithm>
#include <cstring>

#include "game/services.h"
#include "game/game_state.h"
#include "gfx/loaders.h"
#include "gfx/presenter.h"
#include "gfx/screen.h"
#include "platform/game_input.h"
#include "sound/channels.h"

namespace {

// Offsets are added to each sprite's saved position, not to its current one, so steps never add
// up.
struct ShakeStep {
    int8_t dx;
    int8_t dy;
};
constexpr ShakeStep kPattern0[] = {{0, 25}, {0, -12}, {0, 15}, {0, -20}, {0, 20}};
constexpr ShakeStep kPattern1[] = {{-40, 0}, {30, 0}, {-15, 0}, {20, 0}, {-25, 0}};
constexpr ShakeStep kPattern2[] = {{-40, 25}, {30, -12}, {-15, 15}, {25, -20}, {-30, 20}};
constexpr ShakeStep kPattern3[] = {{20, -10}, {-25, 15}, {10, -30}, {25, 25}, {-30, -10}, {-25, 15}, {10, -30}, {25, 25}};
struct Pattern {
    const ShakeStep* steps;
    int32_t length;
};
// Each length must equal its array's size; kinds are clamped to 0..3 before indexing.
constexpr Pattern kPatterns[kShakePatternCount] = {{kPattern0, 5}, {kPattern1, 5}, {kPattern2, 5}, {kPattern3, 8}};

// Only sprites that are still the ones saved at the start are moved back; a sprite replaced since
// then is left alone.
void restoreShakePositions() {
    ShakeState& shake = gameState().shake;
    for (int n = 0; n < kLayerCount; ++n) {
        lmfSPRITE* sprite = layerAt(n).sprite;
        if (sprite && sprite == shake.savedSprite[static_cast<size_t>(n)])
            lmfSpriteMove(sprite, shake.savedX[static_cast<size_t>(n)], shake.savedY[static_cast<size_t>(n)]);
    }
}

}  // namespace

bool transitionsInstant() {
    const MessageFlags& flags = gameState().message;
    return configWord(kConfigEffectsOff) != 0 || flags.skipReadText || flags.skipToChoice || skipHeld();
}

// The outputs are zeroed first, so an out-of-range, empty or particle layer yields (0, 0).
void layerPosition(int32_t layer, int32_t* x, int32_t* y) {
    *x = *y = 0;
    if (!layerInRange(layer)) return;
    const LayerSlot& slot = layerAt(layer);
    if (slot.state == kLayerImage && slot.sprite) {
        *x = slot.sprite->rect.left;
        *y = slot.sprite->rect.top;
    } else if (slot.state == kLayerAnimation) {
        *x = slot.animationX;
        *y = slot.animationY;
    }
}

// Running effects are finished before the sprite goes, and the shake forgets the removed sprite so
// a later restore never moves it.
void clearLayer(int32_t layer) {
    if (!layerInRange(layer)) return;
    LayerSlot& slot = layerAt(layer);
    if (slot.state == kLayerParticles) gameEffects().particlesFree(layer);
    if (slot.state == kLayerAnimation) gameEffects().animationFinish(layer);
    if (slot.fade.active) gameEffects().layerFadeFinish(layer);
    if (slot.dissolve.active) gameEffects().layerDissolveFinish(layer);
    if (slot.move.active) gameEffects().layerMoveFinish(layer);
    if (slot.sprite) {
        ShakeState& shake = gameState().shake;
        if (shake.savedSprite[static_cast<size_t>(layer)] == slot.sprite) shake.savedSprite[static_cast<size_t>(layer)] = nullptr;
        lmfSpriteRemove(slot.sprite);
        slot.sprite = nullptr;
    }
    slot.effectData = nullptr;
    slot.state = kLayerEmpty;
}

// The name is stored even when the image fails to load, and the layer's state then stays as it
// was. Opacity 100 gives transparency 0, and 50 gives 128.
void showImageOnLayer(int32_t layer, const char* name, int32_t x, int32_t y) {
    if (!layerInRange(layer) || !mainScreen) return;
    LayerSlot& slot = layerAt(layer);
    storeShortName(slot.name, name);
    lmfIMAGE_PNG* image = loadImage("%s", name);
    if (!image) return;
    slot.sprite = AddSprite(mainScreen, x, y, layerZ(layer), image, 0);
    lmfSpriteSetTransparency(slot.sprite, opacityTransparency(slot.opacity));
    slot.state = kLayerImage;
    lmfImageRelease(image);
}

// Looping animations keep running; the removal setting is read before animationFinish so a
// non-looping animation that removes itself at its end clears its layer. Queued music is copied
// into musicName with looping set, but the queue itself stays, and a fading BGM is stopped and
// forgotten.
void settleAll() {
    GameState& state = gameState();
    for (int n = 0; n < kLayerCount; ++n) {
        LayerSlot& slot = layerAt(n);
        if (slot.fade.active) gameEffects().layerFadeFinish(n);
        if (slot.dissolve.active) gameEffects().layerDissolveFinish(n);
        if (slot.move.active) gameEffects().layerMoveFinish(n);
        if (slot.state == kLayerAnimation && !gameEffects().animationLoops(n)) {
            const bool removed = gameEffects().animationRemovedAtEnd(n);
            gameEffects().animationFinish(n);
            if (removed) clearLayer(n);
        }
    }
    if (state.shake.active) endShake();
    if (state.queuedMusic[0]) {
        std::memcpy(state.musicName, state.queuedMusic, kNameCapacity);
        state.musicLoop = true;
    }
    if (IsBgmFading() || IsBgmFadeRested()) {
        StopBgm();
        std::memset(state.musicName, 0, kNameCapacity);
    }
}

int32_t shakePatternLength(int32_t kind) { return kPatterns[std::clamp(kind, 0, kShakePatternCount - 1)].length; }

void shakeOffset(int32_t kind, int32_t step, int32_t* dx, int32_t* dy) {
    const Pattern& pattern = kPatterns[std::clamp(kind, 0, kShakePatternCount - 1)];
    const ShakeStep& s = pattern.steps[std::clamp(step, 0, pattern.length - 1)];
    *dx = s.dx;
    *dy = s.dy;
}

// A running shake is ended first, so its offsets are undone before the new base positions are
// saved. With step -1 and framesLeft 0, the first stepShake call moves to step 0 at once.
void startShake(int32_t count, int32_t kind) {
    ShakeState& shake = gameState().shake;
    if (shake.active) endShake();
    shake = ShakeState{};
    for (int n = 0; n < kLayerCount; ++n) {
        lmfSPRITE* sprite = layerAt(n).sprite;
        shake.savedSprite[static_cast<size_t>(n)] = sprite;
        if (sprite) {
            shake.savedX[static_cast<size_t>(n)] = sprite->rect.left;
            shake.savedY[static_cast<size_t>(n)] = sprite->rect.top;
        }
    }
    shake.kind = std::clamp(kind, 0, kShakePatternCount - 1);
    shake.step = -1;
    shake.framesLeft = 0;
    shake.repeatsLeft = count;
    shake.active = true;
}

void endShake() {
    ShakeState& shake = gameState().shake;
    if (!shake.active) return;
    restoreShakePositions();
    shake.active = false;
    refreshScreen();
}

// Example: saved x 100, and the outgoing sprite last seen at 60 during a -40 step. An incoming
// sprite at 70 moves the saved x to 110, so the shake keeps the new sprite's 10-pixel offset.
void shakeHandOver(int32_t layer, const lmfSPRITE* outgoing, int32_t outgoingX, int32_t outgoingY) {
    ShakeState& shake = gameState().shake;
    if (!shake.active || !layerInRange(layer) || !outgoing) return;
    const auto n = static_cast<size_t>(layer);
    lmfSPRITE* incoming = layerAt(layer).sprite;
    if (shake.savedSprite[n] != outgoing) return;
    shake.savedSprite[n] = incoming;
    if (!incoming) return;
    shake.savedX[n] += incoming->rect.left - outgoingX;
    shake.savedY[n] += incoming->rect.top - outgoingY;
}

// Each step lasts kShakeStepFrames frames. Kind 0 with count 2 plays steps 0..4 twice, then
// restores positions; a count of 0 or less still plays one pass. When instant is set, the shake
// ends on this call.
bool stepShake(int32_t frames, bool instant) {
    ShakeState& shake = gameState().shake;
    if (!shake.active) return false;
    shake.framesLeft -= frames;
    if (shake.framesLeft > 0 && !instant) return false;
    shake.framesLeft = kShakeStepFrames;
    ++shake.step;
    if (shake.step >= shakePatternLength(shake.kind) || instant) {
        --shake.repeatsLeft;
        if (shake.repeatsLeft <= 0 || instant) {
            endShake();
            return true;
        }
        shake.step = 0;
    }
    int32_t dx = 0;
    int32_t dy = 0;
    shakeOffset(shake.kind, shake.step, &dx, &dy);
    for (int n = 0; n < kLayerCount; ++n) {
        lmfSPRITE* sprite = layerAt(n).sprite;
        if (sprite && sprite == shake.savedSprite[static_cast<size_t>(n)])
            lmfSpriteMove(sprite, shake.savedX[static_cast<size_t>(n)] + dx, shake.savedY[static_cast<size_t>(n)] + dy);
    }
    return true;
}

// Queued music starts only when no BGM is active; it always loops, and the queue is emptied as it
// starts.
void serviceMusicQueue() {
    GameState& state = gameState();
    if (!state.queuedMusic[0] || IsBgmActive()) return;
    std::memcpy(state.musicName, state.queuedMusic, kNameCapacity);
    state.musicLoop = true;
    std::memset(state.queuedMusic, 0, kNameCapacity);
    PlayBgm(state.musicName, state.musicLoop);
}

// Returns false while anything the tick animates is running or music is queued.
bool scenarioTickIdle(uintptr_t) {
    GameState& state = gameState();
    if (state.queuedMusic[0] || state.shake.active || gameEffects().screenFadeActive()) return false;
    for (int n = 0; n < kLayerCount; ++n) {
        const LayerSlot& slot = layerAt(n);
        if (slot.state == kLayerParticles || slot.state == kLayerAnimation) return false;
        if (slot.fade.active || slot.dissolve.active || slot.move.active) return false;
    }
    return true;
}

// The music queue and the screen fade are serviced even while the tick is suspended. Layer effects
// and the shake advance only when it is not, and at most one refresh is made per tick.
void scenarioTick(uintptr_t, int32_t frames) {
    GameState& state = gameState();
    serviceMusicQueue();
    bool changed = gameEffects().screenFadeStep(frames);
    if (!state.message.tickSuspended) {
        const bool instant = transitionsInstant();
        for (int n = 0; n < kLayerCount; ++n) {
            LayerSlot& slot = layerAt(n);
            if (slot.state == kLayerParticles) changed |= gameEffects().particlesStep(n, frames);
            if (slot.state == kLayerAnimation) changed |= gameEffects().animationStep(n, frames);
            if (slot.fade.active) changed |= gameEffects().layerFadeStep(n, frames, instant);
            if (slot.dissolve.active) changed |= gameEffects().layerDissolveStep(n, frames, instant);
            if (slot.move.active) changed |= gameEffects().layerMoveStep(n, frames, instant);
        }
        changed |= stepShake(frames, instant);
    }
    if (changed) refreshScreen();
}
