// The picture layer as the effects see it: its sprite, opacity and the three transition records,
// plus the layer operations the effects call back into (clear, show an image).
#pragma once

#include <cstdint>

#include "gfx/screen.h"

inline constexpr int32_t kLayerCount = 16;
// Layer n draws at z 1000 - n on mainScreen.
inline constexpr int32_t kLayerBaseZ = 1000;
inline constexpr int32_t layerZ(int32_t layer) { return kLayerBaseZ - layer; }

enum LayerState : int32_t {
    kLayerEmpty = 0,
    kLayerImage = 1,
    kLayerParticles = 2,
    kLayerAnimation = 3,
};

enum ParticleKind : int32_t {
    kParticleSnow = 0,
    kParticleCherry = 1,
    kParticleRain = 2,
    kParticleSparkle = 3,
};

// Opacity fade: from the layer's opacity to a target over a number of frames.
struct LayerOpacityFade {
    bool active = false;
    int32_t frames = 0;
    int32_t elapsed = 0;
    int32_t targetOpacity = 0;  // percent
    float current = 0;          // transparencies
    float target = 0;
    float step = 0;
};

// Dissolve: a new picture fades in over the old one (mode 0), or while the old one fades out (1).
struct LayerDissolve {
    bool active = false;
    uint8_t mode = 0;
    int32_t frames = 0;
    int32_t elapsed = 0;
    float oldTransparency = 0;
    float newTransparency = 0;
    float step = 0;
    lmfSPRITE* incoming = nullptr;
};

// Move: the layer's sprite slides by (dx, dy).
struct LayerMove {
    bool active = false;
    int32_t frames = 0;
    int32_t elapsed = 0;
    int32_t startX = 0;
    int32_t startY = 0;
    int32_t dx = 0;
    int32_t dy = 0;
    float currentX = 0;
    float currentY = 0;
    float stepX = 0;
    float stepY = 0;
};

struct ParticleSystem;
struct AnimationPlayer;

// One of the sixteen picture layers.
struct EffectLayer {
    int32_t number = 0;  // 0..15
    char name[16] = {};
    int32_t state = kLayerEmpty;
    lmfSPRITE* sprite = nullptr;
    int32_t opacity = 100;  // percent
    int32_t particleKind = 0;
    ParticleSystem* particles = nullptr;  // state 2
    AnimationPlayer* animation = nullptr;  // state 3
    int32_t animationX = 0;
    int32_t animationY = 0;
    LayerOpacityFade fade;
    LayerDissolve dissolve;
    LayerMove move;
};

// The transparency an opacity percent maps to: floor((100 - p) x 256 / 100).
int32_t opacityTransparency(int32_t opacity);
// Frames a duration in milliseconds lasts: ms x 1000 / 16666.
int32_t durationFrames(int32_t milliseconds);
// The name as a layer keeps it: cut at its first '.', lower-cased, at most 15 characters.
void setLayerName(EffectLayer& layer, const char* name);

// Ends whatever the layer holds (particles freed, animation finished, transitions completed),
// removes its sprite and makes it empty; name and opacity stay.
void clearLayer(EffectLayer& layer);
// Names the layer after the picture and shows it at (x, y) with the layer's opacity (state 1);
// a picture that does not load leaves the layer empty.
void showImageOnLayer(EffectLayer& layer, const char* name, int32_t x, int32_t y);
