// SDL scancodes to Windows virtual-key codes, and virtual-key names for input scripts.
#pragma once

#include <cstdint>
#include <string_view>

// The virtual-key code of an SDL scancode; 0 for keys the engine has no code for. Left and
// right modifiers give the generic code (Shift 16, Control 17, Alt 18).
int virtualKeyFromScancode(int scancode);
// The side-specific code of a modifier scancode (160..165), else 0.
int sidedVirtualKeyFromScancode(int scancode);
// A scancode that produces the virtual key, or 0.
int scancodeFromVirtualKey(int virtualKey);
// A virtual-key code by name ("space", "enter", "a", "f1", "numpad8" ...) or number ("32",
// "0x20"); -1 when unknown or out of 1..255.
int virtualKeyFromName(std::string_view name);
