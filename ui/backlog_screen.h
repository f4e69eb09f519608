// The backlog screen: the newest lines of the backlog store, twelve at a time from the bottom up,
// scrolled by five buttons, a knob on the right, the wheel and the Up/Down keys. Spoken lines are
// drawn in their own colour and a click on one plays its voice again.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "gfx/text.h"
#include "ui/screen_settings.h"
#include "widgets/screen_kit.h"

inline constexpr int32_t kBacklogDepth = 9500;
inline constexpr int32_t kBacklogSlots = 12;
// The furthest scroll position: the oldest twelve of the 256 lines kept.
inline constexpr int32_t kBacklogMaxScroll = 244;
// The knob's column and its track, from the oldest lines (top) to the newest (bottom).
inline constexpr int32_t kBacklogKnobX = 770;
inline constexpr int32_t kBacklogKnobTop = 136;
inline constexpr int32_t kBacklogKnobBottom = 428;
// Buttons: to the oldest line, one line older, one line newer, to the newest line, return.
inline constexpr int32_t kBacklogButtonCount = 5;
inline constexpr int32_t kBacklogButtonX = 774;
inline constexpr int32_t kBacklogButtonY[kBacklogButtonCount] = {96, 116, 452, 472, 492};
// Text: lines at x 45, the bottom slot's ruby row at y 469 and its line 10 below, slots 32 apart.
inline constexpr int32_t kBacklogTextX = 45;
inline constexpr int32_t kBacklogBottomY = 469;
inline constexpr int32_t kBacklogSlotStep = 32;
inline constexpr uint32_t kBacklogVoicedColour = 0x0041C4;  // GDI colour
inline constexpr uint32_t kBacklogTextColour = 0x232B52;    // GDI colour
// Pixel heights of the lines' and the rubies' font.
inline constexpr int32_t kBacklogLineHeight = 20;
inline constexpr int32_t kBacklogRubyHeight = 10;

// Knob y for scroll position s (0 shows the newest lines), and the position a knob y stands for.
int32_t backlogKnobY(int32_t scroll);
int32_t backlogScrollFromKnob(int32_t knobY);
// Where a ruby image of the width goes over its base (byte position and length, 10 pixels a byte).
int32_t backlogRubyX(int32_t position, int32_t baseLength, int32_t rubyWidth);

// The backlog screen while it is open: its canvas, fonts, buttons, knob and the sprites of the
// lines shown, all released when the object goes, on every path.
class BacklogView {
public:
    // Opens over the game and returns when the reader leaves.
    void run();
    // The scroll position while the screen is open, else -1.
    int32_t scroll() const { return open_ ? scroll_ : -1; }

private:
    // The line and ruby sprites of one of the twelve slots, bottom slot first.
    struct Slot {
        lmfSPRITE* line = nullptr;
        std::vector<lmfSPRITE*> rubies;
        int32_t record = -1;
    };
    void clearSlots();
    // Fills the slots from record `from` upwards, the newest shown at the bottom; records without
    // text take no room.
    void drawFrom(int32_t from);

    ScreenFont lineFont_{kGameFontFace, kBacklogLineHeight};
    ScreenFont rubyFont_{kGameFontFace, kBacklogRubyHeight};
    ScreenCanvas canvas_;
    Button buttons_[kBacklogButtonCount];
    DragButton knob_;
    std::array<Slot, kBacklogSlots> slots_{};
    bool open_ = false;
    int32_t scroll_ = 0;
    int32_t drawn_ = 0;
    int32_t focus_ = -1;
};

// Opens the backlog over the game and returns when the reader leaves it.
void BacklogScreen();
