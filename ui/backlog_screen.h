// The backlog screen: the newest lines of the backlog store, twelve at a time from the bottom up,
// scrolled by five buttons, a knob on the right, the wheel and the Up/Down keys. Spoken lines are
// drawn in their own colour and a click on one plays its voice again.
#pragma once

#include <cstdint>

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

// Knob y for scroll position s (0 shows the newest lines), and the position a knob y stands for.
int32_t backlogKnobY(int32_t scroll);
int32_t backlogScrollFromKnob(int32_t knobY);
// Where a ruby image of the width goes over its base (byte position and length, 10 pixels a byte).
int32_t backlogRubyX(int32_t position, int32_t baseLength, int32_t rubyWidth);

// Opens the backlog over the game and returns when the reader leaves it.
void BacklogScreen();

// The scroll position of the open backlog screen, or -1 when none is open (for tests).
int32_t backlogScreenScroll();
