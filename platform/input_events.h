// Posting input as messages: shared by the SDL translation and the test-mode input script, so
// scripted input takes exactly the road real input takes.
#pragma once

#include <cstdint>

#include "platform/messages.h"

// A key going down or up; scancode 0 when the key has no SDL position (scripted codes).
void postKeyInput(GameWindow* window, int virtualKey, int scancode, bool down);
// Mouse button 1 (left), 2 (right) or 4 (middle) at the current cursor position.
void postButtonInput(GameWindow* window, int buttonCode, bool down);
// Wheel notches: positive forward, negative backward; one message per notch.
void postWheelInput(GameWindow* window, int32_t notches);
// The pointer moved to a client position.
void postMouseMoveInput(GameWindow* window, int32_t x, int32_t y);
// The window gained or lost the keyboard focus.
void postFocusInput(GameWindow* window, bool gained);
