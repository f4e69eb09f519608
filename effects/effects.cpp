// Stepping and settling every layer's effects.
#include "effects/effects.h"

#include "effects/animation.h"
#include "effects/particles.h"
#include "effects/transitions.h"

// The screen fade steps even while suspended; only the layers wait. Using |= lets every step run,
// even after one has already reported a change.
bool effectsTick(EffectLayer* layers, int32_t count, int32_t frames, bool instant, bool suspended) {
    bool changed = screenFadeStep(frames);
    if (suspended) return changed;
    for (int32_t i = 0; i < count; ++i) {
        EffectLayer& layer = layers[i];
        // Particles and animation exclude each other by state, while fade, dissolve and move each
        // run on their own and may all be active on one layer.
        if (layer.state == kLayerParticles) changed |= particlesStep(layer, frames);
        else if (layer.state == kLayerAnimation) changed |= animationStep(layer, frames);
        if (layer.fade.active) changed |= layerFadeStep(layer, frames, instant);
        if (layer.dissolve.active) changed |= layerDissolveStep(layer, frames, instant);
        if (layer.move.active) changed |= layerMoveStep(layer, frames, instant);
    }
    return changed;
}

void settleLayers(EffectLayer* layers, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        EffectLayer& layer = layers[i];
        layerFadeFinish(layer);
        layerDissolveFinish(layer);
        layerMoveFinish(layer);
        // Looping animations keep running. remove is read before animationFinish because that call
        // frees the player.
        if (layer.state == kLayerAnimation && layer.animation && !layer.animation->loop) {
            const bool remove = layer.animation->remove;
            animationFinish(layer);
            if (remove) clearLayer(layer);
        }
    }
}
