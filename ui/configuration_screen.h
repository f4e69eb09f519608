// The configuration screen: five sliders (text speed, auto speed, voice, music and effect volume)
// with drag knobs and -/+ buttons, three two-way choices (effects off, full screen or window,
// the protagonist's voice), restore defaults and return. Changes apply at once (volumes, display
// mode) and system.sav is written when the screen closes. Opened from the title and the in-game
// menu.
#pragma once

#include <array>
#include <cstdint>

#include "widgets/screen_kit.h"

inline constexpr int32_t kConfigurationDepth = 9500;
inline constexpr int32_t kConfigurationButtonCount = 18;
inline constexpr int32_t kSliderCount = 5;
// The knob's x runs over this track.
inline constexpr int32_t kKnobLeft = 396;
inline constexpr int32_t kKnobRight = 628;

struct ScreenPoint {
    int32_t x;
    int32_t y;
};
// Buttons 0..9: the sliders' down and up buttons; 10/11 effects on/off, 12/13 full screen/window,
// 14/15 the protagonist's voice on/off, 16 restore defaults, 17 return.
inline constexpr std::array<ScreenPoint, kConfigurationButtonCount> kConfigurationButtons = {{
    {380, 134}, {656, 134}, {380, 174}, {656, 174}, {380, 294}, {656, 294}, {380, 334}, {656, 334}, {380, 374},
    {656, 374}, {500, 208}, {596, 208}, {500, 248}, {596, 248}, {500, 408}, {596, 408}, {108, 448}, {572, 448},
}};
inline constexpr std::array<int32_t, kSliderCount> kKnobY = {132, 172, 292, 332, 372};
// The configuration word each slider edits.
inline constexpr std::array<int32_t, kSliderCount> kSliderWords = {0, 1, 4, 5, 6};

// The knob's x for a slider value; values outside 0..100 (a damaged system.sav) stay on the track.
int32_t knobXForValue(int32_t value);
// The value a knob position stands for.
int32_t valueForKnobX(int32_t x);

// The screen while it is open: its canvas, buttons, selected-choice pictures and knobs,
// released when the object goes, on every path.
class ConfigurationView {
public:
    void run();

private:
    void build();
    // The knobs where the slider words put them.
    void placeKnobs();
    // The two-way choices: the focused button lit, the chosen one marked, the others at rest.
    void showChoices(int32_t focus);
    // One frame's knob drags (mouse mode): the dragged slider's word follows its knob.
    void dragKnobs();

    ScreenCanvas canvas_;
    Button buttons_[kConfigurationButtonCount];
    lmfSPRITE* selected_[kConfigurationButtonCount] = {};
    DragButton knobs_[kSliderCount];
    int32_t dragged_ = -1;  // the slider whose knob is being dragged
};

void ConfigurationScreen();
