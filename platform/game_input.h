// The game's input queries over the frame pump's input: focus, the mouse in the 800 x 600 client,
// confirm, cancel, skip, the wheel.
#pragma once

#include <cstdint>

#include "platform/frame.h"
#include "platform/window.h"

// The main window has the keyboard focus.
bool windowHasFocus();
// The recorded mouse position in client coordinates while the window has the focus, else null.
// The point is static: the next call overwrites it.
const MousePoint* mousePosition();
// mousePosition is not null and lies in the rectangle, edges included.
bool mouseInRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
// The system pointer lies in 0..800 x 0..600 of the client, edges included.
bool cursorInClient();
// The input helpers below need the focus and the pointer inside, or, for a player on a
// controller, only the focus.
// Left button, Space, or Enter without Alt, newly pressed (with focus and the pointer inside).
bool confirmPressed();
// Right button or Escape newly pressed (with focus and the pointer inside).
bool cancelPressed();
bool rightButtonHeld();
// Control held: skip.
bool skipHeld();
// The auto-mode key (a controller's auto button) newly pressed.
bool autoModePressed();
// Takes the wheel counter (and resets it); Page Up gives 1 and Page Down -1 instead.
int32_t wheelSteps();

// The wheel counter the window procedure keeps: +1 for a WM_MOUSEWHEEL whose wParam read as a
// signed 32-bit value is 1 or more, -1 otherwise.
void recordWheelMessage(uintptr_t wParam);
