// Game controllers and touch: their input becomes the keys, buttons and pointer moves the screens
// already read, through the same posting road as the keyboard and the mouse.
//
// Controllers (SDL's GameController numbering, so any pad in SDL's mapping database works):
//   confirm  (default a)             Enter, as a left click or Enter advances and confirms
//   cancel   (default b)             Escape: cancel, and on a page the right click's menu
//   hide     (default x)             the middle button: hide the message window
//   backlog  (default y)             Page Up: the backlog
//   skip     (default leftshoulder)  Control, held while the button is held: skip read text
//   auto     (default rightshoulder) the auto-mode key (no keyboard key gives it)
//   menu     (default start)         Escape: the in-game menu on a page
// The D-pad and the left stick are the arrow keys, repeated while held (like a keyboard: a first
// repeat after 400 ms, then every 80 ms); the right stick moves the pointer, outside a dead zone.
// A bound D-pad button serves its action instead of its direction.
//
// Touch: a tap is a left click where it lands; a press held 500 ms without moving far is a right
// click there. While the last input came from a controller's buttons or from touch the pointer
// sprite stays hidden; the mouse (or the right stick) brings it back.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// Buttons, numbered as SDL numbers them; the two triggers follow as buttons 21 and 22.
inline constexpr int kPadButtonDpadUp = 11;
inline constexpr int kPadButtonDpadDown = 12;
inline constexpr int kPadButtonDpadLeft = 13;
inline constexpr int kPadButtonDpadRight = 14;
inline constexpr int kPadLeftTrigger = 21;
inline constexpr int kPadRightTrigger = 22;
inline constexpr int kPadButtonCount = 23;
inline constexpr int kPadNoButton = -1;
// Axes: leftx 0, lefty 1, rightx 2, righty 3, lefttrigger 4, righttrigger 5; values -32768..32767.
inline constexpr int kPadAxisCount = 6;

enum class PadAction { Confirm, Cancel, Hide, Backlog, Skip, Auto, Menu };
inline constexpr int kPadActionCount = 7;
// The key the auto action presses: a virtual-key code no keyboard key produces.
inline constexpr int kAutoModeKey = 0xFA;

// The button of each action (kPadNoButton: the action has none).
struct PadLayout {
    std::array<int, kPadActionCount> buttons{};
    bool operator==(const PadLayout&) const = default;
};
PadLayout defaultPadLayout();
void setPadLayout(const PadLayout& layout);
const PadLayout& padLayout();

// "confirm", "cancel", "hide", "backlog", "skip", "auto", "menu".
const char* padActionName(PadAction action);
// The action of a name, or -1.
int padActionFromName(std::string_view name);
// SDL's button names ("a", "b", "x", "y", "back", "guide", "start", "leftstick", "rightstick",
// "leftshoulder", "rightshoulder", "dpup", "dpdown", "dpleft", "dpright", "misc1", "paddle1".."paddle4",
// "touchpad") and "lefttrigger", "righttrigger"; -1 when unknown. Case does not matter.
int padButtonFromName(std::string_view name);
const char* padButtonName(int button);
// "leftx", "lefty", "rightx", "righty", "lefttrigger", "righttrigger"; -1 when unknown.
int padAxisFromName(std::string_view name);

// The translation every controller and touch event takes, real or scripted. A controller is
// known by an id (SDL's instance id); events of a controller that is not connected are ignored.
void padConnected(int32_t id, const char* name);
void padDisconnected(int32_t id);
void padButtonInput(int32_t id, int button, bool down);
void padAxisInput(int32_t id, int axis, int32_t value);
enum class TouchPhase { Down, Motion, Up };
// A finger at a client position (logical 800 x 600 coordinates).
void touchInput(TouchPhase phase, int64_t finger, int32_t x, int32_t y);
// Runs once per pump pass: direction repeats, the pointer under the right stick, the long press.
void padService();
// When padService next has timed work (a repeat, a long press, or at once while the right stick
// is tilted): false when it has none, so a wait that sleeps until the next input may sleep on.
bool padServiceDeadline(uint32_t* dueMicros);
// The mouse moved or clicked: the pointer sprite is wanted again.
void noteMouseInput();

// Whether the pointer sprite should show (the last input was the mouse or the right stick).
bool pointerSpriteWanted();
// Whether the last input came from a controller: the pointer then may rest outside the window.
bool controllerInUse();
// Whether the last input was a controller's button, trigger or left stick (not the right stick).
bool padButtonsInUse();
// Connected controllers.
int32_t connectedPadCount();

// Starts SDL's controller support and opens the controllers already there (a real desktop run).
void controllersStart();
// Drops every controller and touch state (tests, and a fresh run).
void controllersReset();
