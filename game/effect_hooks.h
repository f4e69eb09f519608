// The visual effects the opcodes and the scenario tick drive (particles, layer fades, dissolves and
// moves, the screen colour fade, animations, movies). The effects live in a folder above this
// one, so they reach the game through this table: the program installs it at start-up. Every
// operation works on gameState().layers. Without a table (or with a null entry) the game does the
// plain immediate result: a transition jumps to its end state, particles, animations and movies
// show nothing.
#pragma once

#include <cstdint>

struct EffectHooks {
    // Particle systems on a layer, kind 0 snow, 1 cherry blossom, 2 rain, 3 sparkle.
    void (*particlesStart)(int32_t layer, int32_t kind) = nullptr;
    bool (*particlesStep)(int32_t layer, int32_t frames) = nullptr;  // true when sprites changed
    void (*particlesFree)(int32_t layer) = nullptr;

    // Layer opacity fade to a target percent over ms (at once when ms <= 0).
    void (*layerFadeStart)(int32_t layer, int32_t targetOpacity, int32_t ms) = nullptr;
    bool (*layerFadeStep)(int32_t layer, int32_t frames, bool instant) = nullptr;
    void (*layerFadeFinish)(int32_t layer) = nullptr;

    // Replaces the layer's image by name, mode 0 (old stays) or 1 (old fades out).
    void (*layerDissolveStart)(int32_t layer, const char* name, int32_t ms, int32_t mode) = nullptr;
    bool (*layerDissolveStep)(int32_t layer, int32_t frames, bool instant) = nullptr;
    void (*layerDissolveFinish)(int32_t layer) = nullptr;

    // Moves the layer's sprite by (dx, dy) over ms.
    void (*layerMoveStart)(int32_t layer, int32_t dx, int32_t dy, int32_t ms) = nullptr;
    bool (*layerMoveStep)(int32_t layer, int32_t frames, bool instant) = nullptr;
    void (*layerMoveFinish)(int32_t layer) = nullptr;

    // Full-screen colour fade (GDI colour 0x00BBGGRR) over mainScreen at depth 8500.
    void (*screenFadeStart)(int32_t gdiColour, int32_t ms, bool fadeIn) = nullptr;
    bool (*screenFadeStep)(int32_t frames) = nullptr;  // true when it ran
    void (*screenFadeFinish)() = nullptr;
    bool (*screenFadeActive)() = nullptr;
    void (*screenFadeRemoveOverlay)() = nullptr;

    // .anb animations on a layer (the layer's effectData holds the player).
    void (*animationStart)(int32_t layer, const char* name, int32_t x, int32_t y) = nullptr;
    bool (*animationStep)(int32_t layer, int32_t frames) = nullptr;
    void (*animationFinish)(int32_t layer) = nullptr;
    bool (*animationLoops)(int32_t layer) = nullptr;
    bool (*animationRemovedAtEnd)(int32_t layer) = nullptr;

    // Movie segment 0..4; returns when it is over.
    void (*playMovie)(int32_t number) = nullptr;
};

// Installs the table (null: none). The table must outlive its use.
void setEffectHooks(const EffectHooks* hooks);
const EffectHooks* effectHooks();

// Forgets the immediate fade's overlay sprite (mainScreen's sprites were all removed).
void forgetImmediateFadeOverlay();

// What the game calls: the installed operation, else the immediate result.
namespace fx {
void particlesStart(int32_t layer, int32_t kind);
bool particlesStep(int32_t layer, int32_t frames);
void particlesFree(int32_t layer);
void layerFadeStart(int32_t layer, int32_t targetOpacity, int32_t ms);
bool layerFadeStep(int32_t layer, int32_t frames, bool instant);
void layerFadeFinish(int32_t layer);
void layerDissolveStart(int32_t layer, const char* name, int32_t ms, int32_t mode);
bool layerDissolveStep(int32_t layer, int32_t frames, bool instant);
void layerDissolveFinish(int32_t layer);
void layerMoveStart(int32_t layer, int32_t dx, int32_t dy, int32_t ms);
bool layerMoveStep(int32_t layer, int32_t frames, bool instant);
void layerMoveFinish(int32_t layer);
void screenFadeStart(int32_t gdiColour, int32_t ms, bool fadeIn);
bool screenFadeStep(int32_t frames);
void screenFadeFinish();
bool screenFadeActive();
void screenFadeRemoveOverlay();
void animationStart(int32_t layer, const char* name, int32_t x, int32_t y);
bool animationStep(int32_t layer, int32_t frames);
void animationFinish(int32_t layer);
bool animationLoops(int32_t layer);
bool animationRemovedAtEnd(int32_t layer);
void playMovie(int32_t number);
}  // namespace fx
