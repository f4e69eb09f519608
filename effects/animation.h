// Frame animations on a layer: the ".anb" file reader and the player the scenario tick steps.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "game/layers.h"
#include "gfx/screen.h"
#include "res/stream.h"

enum class AnimationEndMode { Loop, Delete, End };

struct AnimationFrame {
    std::string image;      // picture name given to loadImage
    uint16_t duration = 0;  // 1/3600 s: 60 units per frame
    int16_t x = 0;
    int16_t y = 0;
    std::string sound;  // effect played as the frame shows; empty for none
};

struct AnimationFile {
    AnimationEndMode endMode = AnimationEndMode::End;
    std::vector<AnimationFrame> frames;
};

// The longest lines the reader takes (the image and the sound lines).
inline constexpr int32_t kAnimationImageLineMax = 511;
inline constexpr int32_t kAnimationTextLineMax = 2047;
// Largest decoded file accepted.
inline constexpr int32_t kAnimationFileMax = 1 << 20;

// Parses decoded animation bytes. A file whose end mode is unknown, whose numbers or frame count
// run past its data, or whose lines are longer than the reader takes is refused: false, with the
// reason in error.
bool parseAnimationFile(std::span<const uint8_t> bytes, AnimationFile* file, std::string* error);
// Decodes an LZE stream whole and parses it; false (reason in error) when it is not LZE, too large
// or refused.
bool readAnimationFile(lmfSTREAM* lzeSource, AnimationFile* file, std::string* error);

// The player record a layer in state 3 owns.
struct AnimationPlayer {
    int32_t count = 0;
    int32_t current = 0;
    int32_t remaining = 0;
    int32_t x = 0;
    int32_t y = 0;
    bool loop = false;
    bool remove = false;
    std::vector<int32_t> durations;
    std::string lastName;
    lmfSCREEN* screen = nullptr;
    std::vector<lmfSPRITE*> frames;
    std::vector<std::string> sounds;
};

// The sound slot animations play their frame sounds in.
inline constexpr int32_t kAnimationSeSlot = 4;

// Loads "name.anb" (the name cut at its first '.') and shows frame 0 at (x, y) on the layer;
// nothing happens when the file is missing or refused.
void animationStart(int32_t layer, const char* name, int32_t x, int32_t y);
// Advances by f frames; true when the picture changed.
bool animationStep(int32_t layer, int32_t frames);
// Ends the animation; unless it loops, its last frame stays on the layer as a picture.
void animationFinish(int32_t layer);
// The layer's animation player (state 3), or null.
AnimationPlayer* animationOf(int32_t layer);
bool animationLoops(int32_t layer);
bool animationRemovedAtEnd(int32_t layer);
