// The effect services: each operation is this folder's operation of the same name.
#include "effects/services.h"

#include "effects/animation.h"
#include "effects/movie.h"
#include "effects/particles.h"
#include "effects/transitions.h"

// Each method forwards unchanged to the free function of the same name; the leading :: is needed
// because inside the class the unqualified name finds the member and would call itself.
void Effects::particlesStart(int32_t layer, int32_t kind) { ::particlesStart(layer, kind); }
// Returns whether the layer's system changed sprites, false when the layer has none.
bool Effects::particlesStep(int32_t layer, int32_t frames) { return ::particlesStep(layer, frames); }
void Effects::particlesFree(int32_t layer) { ::particlesFree(layer); }
void Effects::layerFadeStart(int32_t layer, int32_t targetOpacity, int32_t ms) { ::layerFadeStart(layer, targetOpacity, ms); }
// The step calls return false when nothing is running; instant jumps the transition to its end.
bool Effects::layerFadeStep(int32_t layer, int32_t frames, bool instant) { return ::layerFadeStep(layer, frames, instant); }
void Effects::layerFadeFinish(int32_t layer) { ::layerFadeFinish(layer); }
void Effects::layerDissolveStart(int32_t layer, const char* name, int32_t ms, int32_t mode) {
    ::layerDissolveStart(layer, name, ms, mode);
}
bool Effects::layerDissolveStep(int32_t layer, int32_t frames, bool instant) {
    return ::layerDissolveStep(layer, frames, instant);
}
void Effects::layerDissolveFinish(int32_t layer) { ::layerDissolveFinish(layer); }
void Effects::layerMoveStart(int32_t layer, int32_t dx, int32_t dy, int32_t ms) { ::layerMoveStart(layer, dx, dy, ms); }
bool Effects::layerMoveStep(int32_t layer, int32_t frames, bool instant) { return ::layerMoveStep(layer, frames, instant); }
void Effects::layerMoveFinish(int32_t layer) { ::layerMoveFinish(layer); }
// The conversion to unsigned keeps the colour's bit pattern.
void Effects::screenFadeStart(int32_t gdiColour, int32_t ms, bool fadeIn) {
    ::screenFadeStart(static_cast<uint32_t>(gdiColour), ms, fadeIn);
}
bool Effects::screenFadeStep(int32_t frames) { return ::screenFadeStep(frames); }
void Effects::screenFadeFinish() { ::screenFadeFinish(); }
bool Effects::screenFadeActive() { return ::screenFadeActive(); }
// RemoveOverlay takes the overlay sprite off the screen; ForgetOverlay only drops the pointer and
// stops the fade.
void Effects::screenFadeRemoveOverlay() { ::screenFadeRemoveOverlay(); }
void Effects::screenFadeForgetOverlay() { ::screenFadeForgetOverlay(); }
void Effects::animationStart(int32_t layer, const char* name, int32_t x, int32_t y) { ::animationStart(layer, name, x, y); }
bool Effects::animationStep(int32_t layer, int32_t frames) { return ::animationStep(layer, frames); }
void Effects::animationFinish(int32_t layer) { ::animationFinish(layer); }
bool Effects::animationLoops(int32_t layer) { return ::animationLoops(layer); }
bool Effects::animationRemovedAtEnd(int32_t layer) { return ::animationRemovedAtEnd(layer); }
// Blocks until the segment is over and returns after refreshing the screen.
void Effects::playMovie(int32_t number) { ::playMovie(number); }
