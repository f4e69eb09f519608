// The message queue over SDL events, WM_PAINT generation and the key-state table.
#include "platform/event_pump.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/audio_output.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/controller.h"
#include "platform/input_events.h"
#include "platform/keymap.h"
#include "platform/test_mode.h"
#include "platform/window_internal.h"

namespace {

constexpr int kScriptKeyBase = 1000;   // physical ids of keys with no scancode
constexpr int kButtonBase = 2000;      // physical ids of mouse buttons
constexpr intptr_t kAltContextBit = intptr_t{1} << 29;

struct QueuedMessages {
    std::mutex mutex;
    std::condition_variable posted;  // wakes a pump asleep without a window on the desktop
    std::atomic<bool> inSdlWait{false};  // a pump is asleep in SDL's wait: a post wakes it with an event
    std::deque<WindowMessage> queue;
};

QueuedMessages& messages() {
    static QueuedMessages state;
    return state;
}

// A key or button that is down: its physical id and the codes it answers to.
struct DownKey {
    int id;
    int code;
    int sidedCode;
};
std::vector<DownKey> downKeys;
// Alt keys posted down and not yet posted up: decides between key and system-key messages when
// several key messages are posted before any is taken.
std::vector<int> altPostedDown;

void keyDown(int id, int code, int sidedCode) {
    for (const DownKey& key : downKeys) {
        if (key.id == id) return;
    }
    downKeys.push_back(DownKey{id, code, sidedCode});
}

void keyUp(int id) {
    downKeys.erase(std::remove_if(downKeys.begin(), downKeys.end(), [id](const DownKey& key) { return key.id == id; }),
                   downKeys.end());
}

int keyIdFromParam(intptr_t lParam, int code) {
    const int scancode = static_cast<int>((lParam >> 16) & 0x1FF);
    return scancode ? scancode : kScriptKeyBase + code;
}

int buttonCodeOf(uint32_t message) {
    switch (message) {
    case win::WM_LBUTTONDOWN:
    case win::WM_LBUTTONUP: return win::VK_LBUTTON;
    case win::WM_RBUTTONDOWN:
    case win::WM_RBUTTONUP: return win::VK_RBUTTON;
    default: return win::VK_MBUTTON;
    }
}

// The key-state table follows every message as it is taken from the queue.
void followKeyState(const WindowMessage& message) {
    switch (message.message) {
    case win::WM_KEYDOWN:
    case win::WM_SYSKEYDOWN: {
        const int code = static_cast<int>(message.wParam & 0xFF);
        const int scancode = static_cast<int>((message.lParam >> 16) & 0x1FF);
        keyDown(keyIdFromParam(message.lParam, code), code, sidedVirtualKeyFromScancode(scancode));
        break;
    }
    case win::WM_KEYUP:
    case win::WM_SYSKEYUP:
        keyUp(keyIdFromParam(message.lParam, static_cast<int>(message.wParam & 0xFF)));
        break;
    case win::WM_LBUTTONDOWN:
    case win::WM_RBUTTONDOWN:
    case win::WM_MBUTTONDOWN: {
        const int code = buttonCodeOf(message.message);
        keyDown(kButtonBase + code, code, 0);
        break;
    }
    case win::WM_LBUTTONUP:
    case win::WM_RBUTTONUP:
    case win::WM_MBUTTONUP:
        keyUp(kButtonBase + buttonCodeOf(message.message));
        break;
    default:
        break;
    }
}

int buttonFromSdl(uint8_t button) {
    switch (button) {
    case SDL_BUTTON_LEFT: return win::VK_LBUTTON;
    case SDL_BUTTON_RIGHT: return win::VK_RBUTTON;
    case SDL_BUTTON_MIDDLE: return win::VK_MBUTTON;
    default: return 0;
    }
}

void mapMouse(GameWindow* window, int32_t x, int32_t y, int32_t* clientX, int32_t* clientY) {
    int width = kClientWidth, height = kClientHeight;
    if (window->sdlWindow) SDL_GetWindowSize(window->sdlWindow, &width, &height);
    mapWindowToClient(width, height, x, y, clientX, clientY);
}

void translateWindowEvent(GameWindow* window, const SDL_WindowEvent& event) {
    switch (event.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        if (focusedWindow() != window) postFocusInput(window, true);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        if (focusedWindow() == window) postFocusInput(window, false);
        break;
    case SDL_WINDOWEVENT_CLOSE:
        postMessage(window, win::WM_CLOSE, 0, 0);
        break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESTORED:  // shows what changed while it was minimised
        presentWindow(window);
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        window->pixelWidth = event.data1;
        window->pixelHeight = event.data2;
        presentWindow(window);
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
        // The maximize box asks the game first, as the system command did; the game decides
        // whether that means full screen.
        SDL_RestoreWindow(window->sdlWindow);
        postMessage(window, win::WM_SYSCOMMAND, win::SC_MAXIMIZE, 0);
        break;
    default:
        break;
    }
}

// In test mode only the input script speaks: real input would make a run depend on the desk.
bool scriptedInputOnly(const SDL_Event& event) {
    if (!testModeActive()) return false;
    // SIGINT and SIGTERM arrive as a quit: not the player's input, and a run must be able to end.
    if (event.type == SDL_QUIT) return false;
    if (event.type != SDL_WINDOWEVENT) return true;
    return event.window.event != SDL_WINDOWEVENT_EXPOSED && event.window.event != SDL_WINDOWEVENT_SIZE_CHANGED;
}

void translateEvent(const SDL_Event& event) {
    // The sound device coming and going is no input: test mode hears of it too.
    if (event.type == SDL_AUDIODEVICEREMOVED || event.type == SDL_AUDIODEVICEADDED) {
        if (event.adevice.iscapture) return;
        if (event.type == SDL_AUDIODEVICEREMOVED) audioOutputDeviceRemoved(event.adevice.which);
        else audioOutputDeviceAdded();
        return;
    }
    if (scriptedInputOnly(event)) return;
    if (translateControllerEvent(event)) return;
    // SDL's mouse events made from touch: the touch translation has clicked already.
    if ((event.type == SDL_MOUSEMOTION && event.motion.which == SDL_TOUCH_MOUSEID) ||
        ((event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP) && event.button.which == SDL_TOUCH_MOUSEID) ||
        (event.type == SDL_MOUSEWHEEL && event.wheel.which == SDL_TOUCH_MOUSEID))
        return;
    switch (event.type) {
    case SDL_QUIT:
        if (GameWindow* window = mainWindow()) postMessage(window, win::WM_CLOSE, 0, 0);
        break;
    case SDL_WINDOWEVENT:
        if (GameWindow* window = windowFromSdlId(event.window.windowID)) translateWindowEvent(window, event.window);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        GameWindow* window = windowFromSdlId(event.key.windowID);
        const int scancode = event.key.keysym.scancode;
        const int code = virtualKeyFromScancode(scancode);
        if (window && code) postKeyInput(window, code, scancode, event.type == SDL_KEYDOWN);
        break;
    }
    case SDL_MOUSEMOTION: {
        GameWindow* window = windowFromSdlId(event.motion.windowID);
        if (!window) break;
        int32_t x, y;
        mapMouse(window, event.motion.x, event.motion.y, &x, &y);
        noteMouseInput();
        postMouseMoveInput(window, x, y);
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        GameWindow* window = windowFromSdlId(event.button.windowID);
        const int code = buttonFromSdl(event.button.button);
        if (!window || !code) break;
        int32_t x, y;
        mapMouse(window, event.button.x, event.button.y, &x, &y);
        noteMouseInput();
        setCursorPosition(x, y);
        postButtonInput(window, code, event.type == SDL_MOUSEBUTTONDOWN);
        break;
    }
    case SDL_MOUSEWHEEL: {
        GameWindow* window = windowFromSdlId(event.wheel.windowID);
        int32_t notches = event.wheel.y;
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
        if (window && notches) postWheelInput(window, notches);
        break;
    }
    default:
        break;
    }
}

void pumpSdlEvents() {
    if (!liveWindows().empty() && videoAvailable()) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) translateEvent(event);
    }
    audioOutputPoll();
}

bool takeQueued(WindowMessage* message) {
    QueuedMessages& state = messages();
    std::lock_guard<std::mutex> lock(state.mutex);
    while (!state.queue.empty()) {
        *message = state.queue.front();
        state.queue.pop_front();
        // Messages for a window destroyed since they were queued are dropped.
        if (message->window && message->window->destroyed) continue;
        return true;
    }
    return false;
}

}  // namespace

bool peekMessage(WindowMessage* message) {
    testModeService();
    pumpSdlEvents();
    padService();
    if (takeQueued(message)) {
        followKeyState(*message);
        return true;
    }
    for (GameWindow* window : liveWindows()) {
        if (window->visible && !rectIsEmpty(window->updateArea)) {
            *message = WindowMessage{window, win::WM_PAINT, 0, 0, lmfNowMicros() / 1000};
            return true;
        }
    }
    return false;
}

void postMessage(GameWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    QueuedMessages& state = messages();
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.queue.push_back(WindowMessage{window, message, wParam, lParam, lmfNowMicros() / 1000});
    }
    state.posted.notify_one();
    if (state.inSdlWait) {
        SDL_Event wake{};
        wake.type = SDL_USEREVENT;
        SDL_PushEvent(&wake);
    }
}

void postQuitMessage(int32_t exitCode) {
    postMessage(nullptr, win::WM_QUIT, static_cast<uintptr_t>(exitCode), 0);
}

void dispatchMessage(WindowMessage* message) {
    if (message->window) sendMessage(message->window, message->message, message->wParam, message->lParam);
}

void defaultMessageHook(WindowMessage* message) { dispatchMessage(message); }

bool keyStateDown(int virtualKey) {
    for (const DownKey& key : downKeys) {
        if (key.code == virtualKey || key.sidedCode == virtualKey) return true;
    }
    return false;
}

void keyStateClear() {
    downKeys.clear();
    altPostedDown.clear();
}

void waitForInput(uint32_t timeoutMillis) {
    if (clockIsVirtual()) {
        clockAdvanceMicros(timeoutMillis * 1000u);
        return;
    }
    if (!liveWindows().empty() && videoAvailable()) {
        SDL_WaitEventTimeout(nullptr, static_cast<int>(timeoutMillis));
        return;
    }
    clockSleepMicros(timeoutMillis * 1000u);
}

void waitForInputMicros(uint32_t timeoutMicros) {
    if (clockIsVirtual()) {
        clockAdvanceMicros(timeoutMicros);
        return;
    }
    // A window on the desktop: SDL's wait sleeps on the display connection. Its timeout counts
    // whole milliseconds: rounded to the nearest, a deadline is met within half a millisecond in
    // one sleep; what is shorter than that is a plain sleep. Woken early without an event, the
    // next pass waits again.
    if (platformBackend().showsPicture && !liveWindows().empty() && videoAvailable()) {
        const uint32_t millis = (timeoutMicros + 500u) / 1000u;
        if (millis == 0) {
            clockSleepMicros(timeoutMicros);
            return;
        }
        // A message posted from another thread meanwhile pushes an event that ends the wait.
        QueuedMessages& state = messages();
        state.inSdlWait = true;
        bool queued;
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            queued = !state.queue.empty();
        }
        if (!queued) SDL_WaitEventTimeout(nullptr, static_cast<int>(millis));
        state.inSdlWait = false;
        return;
    }
    // No display to wait on (the dummy driver would poll every millisecond): sleep until the
    // deadline or until a message is posted.
    QueuedMessages& state = messages();
    std::unique_lock<std::mutex> lock(state.mutex);
    state.posted.wait_for(lock, std::chrono::microseconds(timeoutMicros), [&] { return !state.queue.empty(); });
}

void messageQueueReset() {
    {
        QueuedMessages& state = messages();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.queue.clear();
    }
    keyStateClear();
    controllersReset();
}

void postKeyInput(GameWindow* window, int virtualKey, int scancode, bool down) {
    // Alt turns keys into system keys, as does Alt itself.
    const int id = scancode ? scancode : kScriptKeyBase + virtualKey;
    if (virtualKey == win::VK_MENU) {
        altPostedDown.erase(std::remove(altPostedDown.begin(), altPostedDown.end(), id), altPostedDown.end());
        if (down) altPostedDown.push_back(id);
    }
    const bool alt = !altPostedDown.empty() || virtualKey == win::VK_MENU;
    uint32_t message;
    if (down) {
        message = alt ? win::WM_SYSKEYDOWN : win::WM_KEYDOWN;
    } else {
        message = alt ? win::WM_SYSKEYUP : win::WM_KEYUP;
    }
    intptr_t lParam = 1 | (static_cast<intptr_t>(scancode & 0x1FF) << 16);
    if (alt) lParam |= kAltContextBit;
    postMessage(window, message, static_cast<uintptr_t>(virtualKey), lParam);
}

void postButtonInput(GameWindow* window, int buttonCode, bool down) {
    int32_t x, y;
    cursorPosition(&x, &y);
    uint32_t message;
    switch (buttonCode) {
    case win::VK_LBUTTON: message = down ? win::WM_LBUTTONDOWN : win::WM_LBUTTONUP; break;
    case win::VK_RBUTTON: message = down ? win::WM_RBUTTONDOWN : win::WM_RBUTTONUP; break;
    case win::VK_MBUTTON: message = down ? win::WM_MBUTTONDOWN : win::WM_MBUTTONUP; break;
    default: return;
    }
    postMessage(window, message, 0, makePointParam(x, y));
}

void postWheelInput(GameWindow* window, int32_t notches) {
    int32_t x, y;
    cursorPosition(&x, &y);
    const int32_t delta = notches > 0 ? win::WHEEL_DELTA : -win::WHEEL_DELTA;
    const auto wParam = static_cast<uintptr_t>(static_cast<uint32_t>(delta) << 16);
    const int32_t count = notches > 0 ? notches : -notches;
    for (int32_t i = 0; i < count && i < 64; ++i) postMessage(window, win::WM_MOUSEWHEEL, wParam, makePointParam(x, y));
}

void postMouseMoveInput(GameWindow* window, int32_t x, int32_t y) {
    setCursorPosition(x, y);
    postMessage(window, win::WM_MOUSEMOVE, 0, makePointParam(x, y));
}

void postFocusInput(GameWindow* window, bool gained) {
    if (gained) {
        setFocusWindow(window);
        postMessage(window, win::WM_ACTIVATE, win::WA_ACTIVE, 0);
        postMessage(window, win::WM_SETFOCUS, 0, 0);
    } else {
        setFocusWindow(nullptr);
        // Keys released while another window has the focus never arrive here.
        keyStateClear();
        postMessage(window, win::WM_ACTIVATE, win::WA_INACTIVE, 0);
        postMessage(window, win::WM_KILLFOCUS, 0, 0);
    }
}
