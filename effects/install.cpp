// The game's effect hook table filled with this folder's operations.
#include "effects/install.h"

#include "effects/animation.h"
#include "effects/movie.h"
#include "effects/particles.h"
#include "effects/transitions.h"
#include "game/effect_hooks.h"

void installEffects() {
    // The function-local static is built once, on the first call, and lasts for the whole program,
    // so the pointer given to setEffectHooks stays valid; later calls install the same table
    // again.
    static const EffectHooks hooks = [] {
        EffectHooks table;
        table.particlesStart = particlesStart;
        table.particlesStep = particlesStep;
        table.particlesFree = particlesFree;
        table.layerFadeStart = layerFadeStart;
        table.layerFadeStep = layerFadeStep;
        table.layerFadeFinish = layerFadeFinish;
        table.layerDissolveStart = layerDissolveStart;
        table.layerDissolveStep = layerDissolveStep;
        table.layerDissolveFinish = layerDissolveFinish;
        table.layerMoveStart = layerMoveStart;
        table.layerMoveStep = layerMoveStep;
        table.layerMoveFinish = layerMoveFinish;
        // Adapts the hook's int32_t colour to screenFadeStart's uint32_t. The conversion keeps the
        // bit pattern, so 0xFF000000 passed as a negative int comes back as 0xFF000000.
        table.screenFadeStart = [](int32_t colour, int32_t ms, bool fadeIn) {
            screenFadeStart(static_cast<uint32_t>(colour), ms, fadeIn);
        };
        table.screenFadeStep = screenFadeStep;
        table.screenFadeFinish = screenFadeFinish;
        table.screenFadeActive = screenFadeActive;
        table.screenFadeRemoveOverlay = screenFadeRemoveOverlay;
        table.animationStart = animationStart;
        table.animationStep = animationStep;
        table.animationFinish = animationFinish;
        table.animationLoops = animationLoops;
        table.animationRemovedAtEnd = animationRemovedAtEnd;
        table.playMovie = playMovie;
        return table;
    }();
    setEffectHooks(&hooks);
}
