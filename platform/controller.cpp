// Controller and touch translation: buttons to keys, sticks to arrows and pointer moves, taps and
// long presses to clicks, and the SDL controller devices coming and going.
#include "platform/controller.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "platform/clock.h"
#include "platform/input_events.h"
#include "platform/messages.h"
#include "platform/window_internal.h"

// These asserts tie the header's numbering to SDL's, so SDL button and axis values index the
// tables and arrays here directly. The triggers take the numbers just past SDL's last button.
static_assert(kPadButtonDpadUp == SDL_CONTROLLER_BUTTON_DPAD_UP && kPadButtonDpadRight == SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
static_assert(kPadLeftTrigger == SDL_CONTROLLER_BUTTON_MAX);
static_assert(kPadAxisCount == SDL_CONTROLLER_AXIS_MAX);

namespace {

// Indexed by button number. lookUp and padButtonName rely on this order matching the numbering.
constexpr const char* kButtonNames[kPadButtonCount] = {
    "a", "b", "x", "y", "back", "guide", "start", "leftstick", "rightstick", "leftshoulder", "rightshoulder",
    "dpup", "dpdown", "dpleft", "dpright", "misc1", "paddle1", "paddle2", "paddle3", "paddle4", "touchpad",
    "lefttrigger", "righttrigger"};
constexpr const char* kAxisNames[kPadAxisCount] = {"leftx", "lefty", "rightx", "righty", "lefttrigger", "righttrigger"};
// Indexed by PadAction, in the enum's order.
constexpr const char* kActionNames[kPadActionCount] = {"confirm", "cancel", "hide", "backlog", "skip", "auto", "menu"};

constexpr int kAxisLeftX = 0;
constexpr int kAxisLeftY = 1;
constexpr int kAxisRightX = 2;
constexpr int kAxisRightY = 3;
constexpr int kAxisLeftTrigger = 4;

// The left stick is a direction beyond half way, and lets go below a third (no chatter at the edge).
constexpr int32_t kStickEngage = 16384;
// Hysteresis: a direction engages when either axis reaches 16384 and holds until both axes are
// below 11000.
constexpr int32_t kStickRelease = 11000;
// The right stick's dead zone, and the pointer speed at full tilt (logical pixels a second).
constexpr int32_t kPointerDeadZone = 8000;
constexpr double kPointerSpeed = 700.0;
// A trigger counts as pressed beyond half way, released below a quarter.
constexpr int32_t kTriggerPress = 16384;
constexpr int32_t kTriggerRelease = 8192;
// Direction repeat while held, like a keyboard's.
constexpr uint32_t kRepeatDelayMicros = 400000;
constexpr uint32_t kRepeatIntervalMicros = 80000;
// A long press: this long without moving farther than kTouchSlop logical pixels.
constexpr uint32_t kLongPressMicros = 500000;
constexpr int32_t kTouchSlop = 16;
// Which kind of device spoke last. It drives the pointer-sprite and controller-in-use queries.
enum class LastInput { Mouse, PadPointer, Pad, Touch };

// The source of a repeated direction: the four D-pad buttons, then the left stick.
constexpr int kDirectionSources = 5;
// Sources 0 to 3 are the D-pad buttons up, down, left and right (the button number minus
// kPadButtonDpadUp); source 4 is the left stick.
constexpr int kStickSource = 4;

// One connected controller. The triggers are kept among buttons once they cross their thresholds,
// and axes hold the raw clamped values.
struct Pad {
    SDL_GameController* handle = nullptr;  // null for a scripted controller
    std::string name;
    std::array<bool, kPadButtonCount> buttons{};
    std::array<int32_t, kPadAxisCount> axes{};
    // Per direction source: the arrow key it repeats (0 none) and when it repeats next.
    std::array<int, kDirectionSources> directionKey{};
    std::array<uint32_t, kDirectionSources> repeatAt{};
};

// The single tracked finger. x and y stay at the point where it went down, since is the time it
// went down, and motion only sets moved.
struct Touch {
    bool down = false;
    int64_t finger = 0;
    int32_t x = 0;
    int32_t y = 0;
    uint32_t since = 0;
    bool moved = false;
    bool longPressed = false;
};

// All translation state in one function-local static. controllersReset returns it to its starting
// values except the layout and subsystemStarted.
struct ControllerState {
    PadLayout layout = defaultPadLayout();
    std::map<int32_t, Pad> pads;
    // How many held controller buttons hold each key down (several may share one key).
    std::array<int, 256> keyHolders{};
    LastInput last = LastInput::Mouse;
    // Doubles, so slow sub-pixel moves add up across service passes.
    double pointerX = 0;
    double pointerY = 0;
    // While true, pointerX and pointerY are the live position. When false, the next move starts
    // again from the cursor.
    bool pointerMoving = false;
    uint32_t lastService = 0;
    bool serviced = false;
    Touch touch;
    bool subsystemStarted = false;
};

ControllerState& state() {
    static ControllerState instance;
    return instance;
}

// Lower-cases ASCII letters, then searches linearly; -1 when no name matches. For example, "DPUp"
// becomes "dpup", which gives 11.
int lookUp(std::string_view name, const char* const* names, int count) {
    std::string lower;
    for (char c : name) lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    for (int i = 0; i < count; ++i) {
        if (lower == names[i]) return i;
    }
    return -1;
}

void postKey(int key, bool down) {
    if (GameWindow* window = mainWindow()) postKeyInput(window, key, 0, down);
}

// Reference counting: only the first holder posts the down and only the last release posts the up.
// With two buttons on Control, the second down and the first up post nothing. A release at zero is
// ignored.
void holdKey(int key, bool down) {
    int& holders = state().keyHolders[static_cast<size_t>(key)];
    if (down) {
        if (holders++ == 0) postKey(key, true);
    } else if (holders > 0 && --holders == 0) {
        postKey(key, false);
    }
}

// A direction tap: down and up at once, so that each tap reads as one new press.
void tapKey(int key) {
    postKey(key, true);
    postKey(key, false);
}

// The same counting for the middle button, posted as a button rather than a key. The count changes
// even when there is no window to post to.
void holdMiddleButton(bool down) {
    int& holders = state().keyHolders[win::VK_MBUTTON];
    GameWindow* window = mainWindow();
    if (down) {
        if (holders++ == 0 && window) postButtonInput(window, win::VK_MBUTTON, true);
    } else if (holders > 0 && --holders == 0 && window) {
        postButtonInput(window, win::VK_MBUTTON, false);
    }
}

int keyOfAction(PadAction action) {
    switch (action) {
    case PadAction::Confirm: return win::VK_RETURN;
    case PadAction::Cancel:
    // Cancel and Menu share Escape, so holding both counts two holders on one key.
    case PadAction::Menu: return win::VK_ESCAPE;
    case PadAction::Backlog: return win::VK_PRIOR;
    case PadAction::Skip: return win::VK_CONTROL;
    case PadAction::Auto: return kAutoModeKey;
    case PadAction::Hide: return 0;  // the middle button, below
    }
    return 0;
}

int arrowOfButton(int button) {
    switch (button) {
    case kPadButtonDpadUp: return win::VK_UP;
    case kPadButtonDpadDown: return win::VK_DOWN;
    case kPadButtonDpadLeft: return win::VK_LEFT;
    case kPadButtonDpadRight: return win::VK_RIGHT;
    default: return 0;
    }
}

// Setting the key a source already has does nothing, so a stick held in one direction does not tap
// again on every axis event. A new direction taps at once and restarts the 400 ms delay; key 0
// stops the repeat.
void startDirection(Pad& pad, int source, int key) {
    if (pad.directionKey[static_cast<size_t>(source)] == key) return;
    pad.directionKey[static_cast<size_t>(source)] = key;
    if (key == 0) return;
    pad.repeatAt[static_cast<size_t>(source)] = lmfNowMicros() + kRepeatDelayMicros;
    tapKey(key);
}

// Every action bound to this button fires, so one button may serve several actions. Only a D-pad
// button bound to no action falls through to its direction.
void buttonChanged(Pad& pad, int button, bool down) {
    bool bound = false;
    for (int action = 0; action < kPadActionCount; ++action) {
        if (state().layout.buttons[static_cast<size_t>(action)] != button) continue;
        bound = true;
        const auto padAction = static_cast<PadAction>(action);
        if (padAction == PadAction::Hide) holdMiddleButton(down);
        else holdKey(keyOfAction(padAction), down);
    }
    if (bound) return;
    if (const int arrow = arrowOfButton(button)) startDirection(pad, button - kPadButtonDpadUp, down ? arrow : 0);
}

void setButton(Pad& pad, int button, bool down) {
    // An unchanged state is ignored, so a hold is never counted twice.
    if (pad.buttons[static_cast<size_t>(button)] == down) return;
    pad.buttons[static_cast<size_t>(button)] = down;
    buttonChanged(pad, button, down);
}

// The arrow the left stick points at, with hysteresis around the current one.
int stickArrow(const Pad& pad) {
    const int32_t x = pad.axes[kAxisLeftX];
    const int32_t y = pad.axes[kAxisLeftY];
    const int current = pad.directionKey[kStickSource];
    const int32_t threshold = current ? kStickRelease : kStickEngage;
    if (std::abs(x) < threshold && std::abs(y) < threshold) return 0;
    // The larger axis wins, and a tie goes horizontal. For example, at x = -12000 while left is
    // held, the threshold is 11000 and left continues; from rest the same value gives 0.
    if (std::abs(x) >= std::abs(y)) return x < 0 ? win::VK_LEFT : win::VK_RIGHT;
    return y < 0 ? win::VK_UP : win::VK_DOWN;
}

double pointerVelocity(int32_t value) {
    if (std::abs(value) <= kPointerDeadZone) return 0;
    // Linear from 0 at the dead zone to kPointerSpeed at 32767, and -32768 is capped at full tilt.
    // For example, 20383 gives (20383 - 8000) / 24767 = 0.5, or 350 pixels a second.
    const double tilt = (std::abs(value) - kPointerDeadZone) / static_cast<double>(32767 - kPointerDeadZone);
    return (value < 0 ? -1 : 1) * std::min(tilt, 1.0) * kPointerSpeed;
}

bool rightStickTilted() {
    for (const auto& [id, pad] : state().pads) {
        if (pointerVelocity(pad.axes[kAxisRightX]) != 0 || pointerVelocity(pad.axes[kAxisRightY]) != 0) return true;
    }
    return false;
}

void releaseEverything(Pad& pad) {
    // Buttons are released through setButton, so the keys they hold are let go. Axes and
    // directions are zeroed directly, which stops repeats without posting anything.
    for (int button = 0; button < kPadButtonCount; ++button) setButton(pad, button, false);
    pad.axes = {};
    pad.directionKey = {};
}

void movePointerBy(double dx, double dy) {
    ControllerState& current = state();
    GameWindow* window = mainWindow();
    if (!window) return;
    // The first move after pointerMoving went false starts from the cursor, clamped to the client
    // area.
    if (!current.pointerMoving) {
        int32_t x, y;
        cursorPosition(&x, &y);
        current.pointerX = std::clamp(x, 0, kClientWidth - 1);
        current.pointerY = std::clamp(y, 0, kClientHeight - 1);
        current.pointerMoving = true;
    }
    const auto oldX = static_cast<int32_t>(current.pointerX);
    const auto oldY = static_cast<int32_t>(current.pointerY);
    current.pointerX = std::clamp(current.pointerX + dx, 0.0, kClientWidth - 1.0);
    current.pointerY = std::clamp(current.pointerY + dy, 0.0, kClientHeight - 1.0);
    const auto newX = static_cast<int32_t>(current.pointerX);
    const auto newY = static_cast<int32_t>(current.pointerY);
    // Posts only when the whole-pixel position changes; fractions carry over to the next move.
    if (newX != oldX || newY != oldY) postMouseMoveInput(window, newX, newY);
}

void clickAt(int button, int32_t x, int32_t y) {
    GameWindow* window = mainWindow();
    if (!window) return;
    postMouseMoveInput(window, x, y);
    postButtonInput(window, button, true);
    postButtonInput(window, button, false);
}

Pad* findPad(int32_t id) {
    const auto it = state().pads.find(id);
    return it == state().pads.end() ? nullptr : &it->second;
}

}  // namespace

PadLayout defaultPadLayout() {
    PadLayout layout;
    // Listed in action order, Confirm through Menu, using SDL button numbers.
    layout.buttons = {0 /* a */, 1 /* b */, 2 /* x */, 3 /* y */, 9 /* leftshoulder */, 10 /* rightshoulder */, 6 /* start */};
    return layout;
}

void setPadLayout(const PadLayout& layout) {
    ControllerState& current = state();
    // Buttons held under the old layout let go of what they held.
    for (auto& [id, pad] : current.pads) releaseEverything(pad);
    current.layout = layout;
}

const PadLayout& padLayout() { return state().layout; }

const char* padActionName(PadAction action) { return kActionNames[static_cast<int>(action)]; }
int padActionFromName(std::string_view name) { return lookUp(name, kActionNames, kPadActionCount); }
int padButtonFromName(std::string_view name) { return lookUp(name, kButtonNames, kPadButtonCount); }
const char* padButtonName(int button) {
    return button >= 0 && button < kPadButtonCount ? kButtonNames[button] : "none";
}
int padAxisFromName(std::string_view name) { return lookUp(name, kAxisNames, kPadAxisCount); }

void padConnected(int32_t id, const char* name) {
    ControllerState& current = state();
    // A duplicate id is ignored. The handle stays null here; translateControllerEvent attaches it
    // afterwards.
    if (current.pads.count(id)) return;
    Pad& pad = current.pads[id];
    pad.name = name && *name ? name : "unnamed controller";
    std::fprintf(stderr, "vnplayer: game controller connected: %s\n", pad.name.c_str());
}

void padDisconnected(int32_t id) {
    ControllerState& current = state();
    Pad* pad = findPad(id);
    if (!pad) return;
    // Released before the erase so that the controller's held keys go up.
    releaseEverything(*pad);
    std::fprintf(stderr, "vnplayer: game controller removed: %s\n", pad->name.c_str());
    if (pad->handle) SDL_GameControllerClose(pad->handle);
    current.pads.erase(id);
    // The pointer stays driven only while another controller's right stick is still tilted.
    if (!rightStickTilted()) current.pointerMoving = false;
}

void padButtonInput(int32_t id, int button, bool down) {
    Pad* pad = findPad(id);
    if (!pad || button < 0 || button >= kPadButtonCount) return;
    state().last = LastInput::Pad;
    setButton(*pad, button, down);
}

void padAxisInput(int32_t id, int axis, int32_t value) {
    Pad* pad = findPad(id);
    if (!pad || axis < 0 || axis >= kPadAxisCount) return;
    // Values from a scripted controller may fall outside SDL's range, so they are clamped first.
    value = std::clamp(value, -32768, 32767);
    pad->axes[static_cast<size_t>(axis)] = value;
    ControllerState& current = state();
    if (axis == kAxisRightX || axis == kAxisRightY) {
        // The right stick only marks the last input here; the motion itself happens in padService.
        if (rightStickTilted()) current.last = LastInput::PadPointer;
        else current.pointerMoving = false;
        return;
    }
    // Triggers become buttons 21 and 22 with hysteresis, through padButtonInput so the last input
    // becomes Pad. For example, 20000 presses, falling to 10000 keeps the press, and below 8192 it
    // releases.
    if (axis >= kAxisLeftTrigger) {
        const int button = axis == kAxisLeftTrigger ? kPadLeftTrigger : kPadRightTrigger;
        const bool held = pad->buttons[static_cast<size_t>(button)];
        if (!held && value >= kTriggerPress) padButtonInput(id, button, true);
        else if (held && value < kTriggerRelease) padButtonInput(id, button, false);
        return;
    }
    const int arrow = stickArrow(*pad);
    // Centering the stick does not change the last input.
    if (arrow) current.last = LastInput::Pad;
    startDirection(*pad, kStickSource, arrow);
}

void touchInput(TouchPhase phase, int64_t finger, int32_t x, int32_t y) {
    ControllerState& current = state();
    Touch& touch = current.touch;
    GameWindow* window = mainWindow();
    if (!window) return;
    x = std::clamp(x, 0, kClientWidth - 1);
    y = std::clamp(y, 0, kClientHeight - 1);
    switch (phase) {
    case TouchPhase::Down:
        // A second finger is ignored until the first lifts.
        if (touch.down) return;  // one finger at a time
        current.last = LastInput::Touch;
        touch = Touch{true, finger, x, y, lmfNowMicros(), false, false};
        postMouseMoveInput(window, x, y);
        break;
    case TouchPhase::Motion:
        if (!touch.down || touch.finger != finger) return;
        current.last = LastInput::Touch;
        // The slop is measured from the down point; once set, moved stays set.
        if (std::abs(x - touch.x) > kTouchSlop || std::abs(y - touch.y) > kTouchSlop) touch.moved = true;
        postMouseMoveInput(window, x, y);
        break;
    case TouchPhase::Up:
        if (!touch.down || touch.finger != finger) return;
        current.last = LastInput::Touch;
        if (std::abs(x - touch.x) > kTouchSlop || std::abs(y - touch.y) > kTouchSlop) touch.moved = true;
        // The left click lands where the finger went down. A finger that moved, or whose long
        // press already gave a right click, gives no left click.
        if (!touch.moved && !touch.longPressed) clickAt(win::VK_LBUTTON, touch.x, touch.y);
        touch.down = false;
        break;
    }
}

void padService() {
    ControllerState& current = state();
    const uint32_t now = lmfNowMicros();
    // The first pass counts zero elapsed time, and gaps are capped at 100 ms so a stall cannot
    // fling the pointer. For example, a 16 ms pass at full tilt moves 700 * 0.016 = 11.2 pixels.
    const uint32_t elapsed = current.serviced ? std::min<uint32_t>(now - current.lastService, 100000) : 0;
    current.serviced = true;
    current.lastService = now;
    double dx = 0, dy = 0;
    for (auto& [id, pad] : current.pads) {
        for (size_t source = 0; source < kDirectionSources; ++source) {
            const int key = pad.directionKey[source];
            // A signed difference survives wrap-around: the source fires once now has reached
            // repeatAt.
            if (key == 0 || static_cast<int32_t>(now - pad.repeatAt[source]) < 0) continue;
            // The next repeat is counted from now, not from the old due time.
            pad.repeatAt[source] = now + kRepeatIntervalMicros;
            tapKey(key);
        }
        // Velocities from several controllers add up.
        dx += pointerVelocity(pad.axes[kAxisRightX]);
        dy += pointerVelocity(pad.axes[kAxisRightY]);
    }
    if ((dx != 0 || dy != 0) && elapsed > 0) movePointerBy(dx * elapsed / 1e6, dy * elapsed / 1e6);
    Touch& touch = current.touch;
    // The unsigned difference stays correct across wrap-around. longPressed keeps this right click
    // to one per press.
    if (touch.down && !touch.moved && !touch.longPressed && now - touch.since >= kLongPressMicros) {
        touch.longPressed = true;
        clickAt(win::VK_RBUTTON, touch.x, touch.y);
    }
}

bool padServiceDeadline(uint32_t* dueMicros) {
    ControllerState& current = state();
    const uint32_t now = lmfNowMicros();
    bool any = false;
    uint32_t due = 0;
    auto consider = [&](uint32_t at) {
        // The earliest time is picked by signed 32-bit difference, so times just past wrap-around
        // still sort after earlier ones.
        if (!any || static_cast<int32_t>(at - due) < 0) due = at;
        any = true;
    };
    if (rightStickTilted()) consider(now);
    for (const auto& [id, pad] : current.pads) {
        for (size_t source = 0; source < kDirectionSources; ++source) {
            if (pad.directionKey[source] != 0) consider(pad.repeatAt[source]);
        }
    }
    const Touch& touch = current.touch;
    if (touch.down && !touch.moved && !touch.longPressed) consider(touch.since + kLongPressMicros);
    // dueMicros may be null, and it is left untouched when nothing is due.
    if (any && dueMicros) *dueMicros = due;
    return any;
}

void noteMouseInput() {
    state().last = LastInput::Mouse;
    state().pointerMoving = false;
}

bool pointerSpriteWanted() {
    const LastInput last = state().last;
    // The right stick keeps the sprite; buttons and touch hide it.
    return last == LastInput::Mouse || last == LastInput::PadPointer;
}

bool controllerInUse() {
    const LastInput last = state().last;
    return last == LastInput::Pad || last == LastInput::PadPointer;
}

bool padButtonsInUse() { return state().last == LastInput::Pad; }

int32_t connectedPadCount() { return static_cast<int32_t>(state().pads.size()); }

void controllersStart() {
    ControllerState& current = state();
    // Does nothing after a success. A failure leaves subsystemStarted false, so a later call tries
    // again.
    if (current.subsystemStarted) return;
    // SDL reads SDL_GAMECONTROLLERCONFIG itself when the subsystem starts; the devices already
    // plugged in arrive as added events.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "vnplayer: game controllers unavailable: %s\n", SDL_GetError());
        return;
    }
    current.subsystemStarted = true;
}

// Handles are closed, but the layout is kept and the SDL subsystem is not shut down.
void controllersReset() {
    ControllerState& current = state();
    for (auto& [id, pad] : current.pads) {
        if (pad.handle) SDL_GameControllerClose(pad.handle);
    }
    current.pads.clear();
    current.keyHolders = {};
    current.last = LastInput::Mouse;
    current.pointerMoving = false;
    current.serviced = false;
    current.touch = Touch{};
}

// True for every controller and finger event it takes, false for the rest, which the caller
// handles.
bool translateControllerEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED: {
        SDL_GameController* handle = SDL_GameControllerOpen(event.cdevice.which);
        if (!handle) {
            std::fprintf(stderr, "vnplayer: cannot open a game controller: %s\n", SDL_GetError());
            return true;
        }
        // Pads are keyed by the joystick instance id, the same number later events carry in which.
        const int32_t id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(handle));
        if (findPad(id)) {
            SDL_GameControllerClose(handle);  // SDL counts opens: keep one
            return true;
        }
        padConnected(id, SDL_GameControllerName(handle));
        // The handle is attached after padConnected has created the entry.
        if (Pad* pad = findPad(id)) pad->handle = handle;
        return true;
    }
    case SDL_CONTROLLERDEVICEREMOVED:
        padDisconnected(event.cdevice.which);
        return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        padButtonInput(event.cbutton.which, event.cbutton.button, event.type == SDL_CONTROLLERBUTTONDOWN);
        return true;
    case SDL_CONTROLLERAXISMOTION:
        padAxisInput(event.caxis.which, event.caxis.axis, event.caxis.value);
        return true;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        GameWindow* window = mainWindow();
        if (!window) return true;
        int width = kClientWidth, height = kClientHeight;
        if (window->sdlWindow) SDL_GetWindowSize(window->sdlWindow, &width, &height);
        int32_t x, y;
        // SDL gives finger positions as fractions of the window. They are scaled to window pixels,
        // or to the client size when there is no SDL window, and then mapped to client
        // coordinates.
        mapWindowToClient(width, height, static_cast<int32_t>(event.tfinger.x * width),
                          static_cast<int32_t>(event.tfinger.y * height), &x, &y);
        const TouchPhase phase = event.type == SDL_FINGERDOWN   ? TouchPhase::Down
                                 : event.type == SDL_FINGERUP ? TouchPhase::Up
                                                              : TouchPhase::Motion;
        touchInput(phase, event.tfinger.fingerId, x, y);
        return true;
    }
    default:
        return false;
    }
}
