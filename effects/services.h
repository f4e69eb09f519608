// The effects of this folder as the game's effect services: particles, transitions, the screen
// fade, animations and movies.
#pragma once

#include "game/services.h"

// Every method here is an override, so its signature must match EffectServices exactly.
class Effects : public EffectServices {
public:
    void particlesStart(int32_t layer, int32_t kind) override;
    bool particlesStep(int32_t layer, int32_t frames) override;
    void particlesFree(int32_t layer) override;
    void layerFadeStart(int32_t layer, int32_t targetOpacity, int32_t ms) override;
    // Layer step methods take a frame count and return true when the transition ran this step;
    // instant ends it at once.
    bool layerFadeStep(int32_t layer, int32_t frames, bool instant) override;
    void layerFadeFinish(int32_t layer) override;
    void layerDissolveStart(int32_t layer, const char* name, int32_t ms, int32_t mode) override;
    bool layerDissolveStep(int32_t layer, int32_t frames, bool instant) override;
    void layerDissolveFinish(int32_t layer) override;
    void layerMoveStart(int32_t layer, int32_t dx, int32_t dy, int32_t ms) override;
    bool layerMoveStep(int32_t layer, int32_t frames, bool instant) override;
    void layerMoveFinish(int32_t layer) override;
    // The colour arrives as a signed word; fadeIn runs the overlay from opaque to invisible,
    // otherwise the reverse.
    void screenFadeStart(int32_t gdiColour, int32_t ms, bool fadeIn) override;
    bool screenFadeStep(int32_t frames) override;
    void screenFadeFinish() override;
    // True while a screen fade runs; a finished fade-out leaves its overlay covering the screen
    // until screenFadeRemoveOverlay.
    bool screenFadeActive() override;
    void screenFadeRemoveOverlay() override;
    void screenFadeForgetOverlay() override;
    void animationStart(int32_t layer, const char* name, int32_t x, int32_t y) override;
    bool animationStep(int32_t layer, int32_t frames) override;
    void animationFinish(int32_t layer) override;
    bool animationLoops(int32_t layer) override;
    bool animationRemovedAtEnd(int32_t layer) override;
    // Returns only when playback is over.
    void playMovie(int32_t number) override;
};
