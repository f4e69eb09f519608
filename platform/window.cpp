// The SDL game window: creation with its class name, focus, full screen, and the presenter that
// copies painted areas into a streaming texture and shows it scaled and letterboxed.
#include "platform/window_internal.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "platform/backend.h"
#include "gfx/kernels.h"
#include "platform/clock.h"
#include "platform/event_pump.h"
#include "res/fatal.h"


namespace {

// The number shown in the fatal message when a window class name is already in use.
constexpr uint32_t kErrorClassAlreadyExists = 1410;

// Live windows in creation order. destroyWindow takes a window out, so lookups never return a
// destroyed one.
std::vector<GameWindow*> windows;
// Every window record ever made. A destroyed window keeps its (small) record so that handles
// still held somewhere, or queued in messages, stay harmless: they read as destroyed.
std::vector<std::unique_ptr<GameWindow>> records;
// Class names of live windows. A name is freed when its window is destroyed or its creation fails,
// so it can be used again.
std::set<std::string> registeredClasses;
// What mainWindow returns: the first window made while no main window was set. Destroying it
// clears this and does not pass the role to another window.
GameWindow* firstWindow = nullptr;
GameWindow* focusWindow = nullptr;
// Counts creations, so generated names differ even within the same millisecond of the same
// process.
uint32_t classCounter = 0;
bool systemCursorVisible = true;
int32_t cursorX = 0;
// Client coordinates last stored by setCursorPosition.
int32_t cursorY = 0;
PresentHook presentHook = nullptr;

lmfRECT clipToClient(const lmfRECT& r) { return rectIntersect(r, lmfRECT{0, 0, kClientWidth, kClientHeight}); }

// C++ division truncates toward zero; this rounds toward negative infinity. Example: -7 / 2
// truncates to -3; the remainder is nonzero and the signs differ, so the result is -4. Points left
// of or above the picture therefore map to negative client coordinates rather than to 0.
int32_t floorDivide(int64_t numerator, int64_t denominator) {
    int64_t quotient = numerator / denominator;
    if ((numerator % denominator != 0) && ((numerator < 0) != (denominator < 0))) --quotient;
    return static_cast<int32_t>(quotient);
}

// Skipped with no SDL window or a backend that shows no picture. On failure the window has neither
// renderer nor texture, and presentWindow then only runs the hook.
void createRenderer(GameWindow* window) {
    if (!window->sdlWindow || !platformBackend().showsPicture) return;
    window->renderer = SDL_CreateRenderer(window->sdlWindow, -1, 0);
    if (!window->renderer) {
        debugTrace("lmfCreateWindow: no renderer: %s", SDL_GetError());
        return;
    }
    window->texture = SDL_CreateTexture(window->renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                        kClientWidth, kClientHeight);
    if (!window->texture) {
        debugTrace("lmfCreateWindow: no texture: %s", SDL_GetError());
        SDL_DestroyRenderer(window->renderer);
        window->renderer = nullptr;
        return;
    }
    // Marking the whole texture stale makes the first present upload the entire picture.
    window->textureStale = lmfRECT{0, 0, kClientWidth, kClientHeight};
}

}  // namespace

GameWindow* windowFromSdlId(uint32_t id) {
    for (GameWindow* window : windows) {
        if (window->sdlWindow && SDL_GetWindowID(window->sdlWindow) == id) return window;
    }
    return nullptr;
}

std::vector<GameWindow*>& liveWindows() { return windows; }

// The whole description is reset first; the fields set below are the defaults a caller then
// changes.
void lmfWindowDefaults(WindowDesc* desc) {
    *desc = WindowDesc{};
    desc->windowProcedure = defaultWindowProcedure;
    desc->instance = static_cast<uintptr_t>(getpid());
    desc->icon = 0;
    desc->smallIcon = 0;
    desc->cursor = 0;
    desc->backgroundBrush = win::COLOR_WINDOW_BRUSH;
    desc->title = "Test";
    desc->style = win::WS_OVERLAPPEDWINDOW;
    desc->x = win::CW_USEDEFAULT;
    desc->y = win::CW_USEDEFAULT;
    desc->width = win::CW_USEDEFAULT;
    desc->height = win::CW_USEDEFAULT;
}

// Without a class name, one is generated as "lmf/pid/milliseconds/counter" in hex. A name already
// used by a live window is fatal. Without video the window still gets a record, a picture and a
// place in the window list; it just has no SDL window.
GameWindow* lmfCreateWindow(const WindowDesc* desc) {
    ++classCounter;
    char generated[64];
    std::snprintf(generated, sizeof generated, "lmf/%x/%x/%x", static_cast<unsigned>(getpid()),
                  static_cast<unsigned>(lmfNowMicros() / 1000), classCounter);
    const std::string className = desc->className ? desc->className : generated;
    if (!registeredClasses.insert(className).second) {
        fatalError("Can't register window class, %d", kErrorClassAlreadyExists);
        return nullptr;
    }

    // The record is owned by records and is never freed, so the pointer returned stays readable
    // after destroyWindow.
    records.push_back(std::make_unique<GameWindow>());
    GameWindow* window = records.back().get();
    window->className = className;
    window->title = desc->title ? desc->title : "";
    window->procedure = desc->windowProcedure ? desc->windowProcedure : defaultWindowProcedure;
    // The picture starts all black, at client size whatever the window's pixel size.
    window->picture.assign(static_cast<size_t>(kClientWidth) * kClientHeight, 0);
    window->pixelWidth = desc->width == win::CW_USEDEFAULT || desc->width <= 0 ? kClientWidth : desc->width;
    window->pixelHeight = desc->height == win::CW_USEDEFAULT || desc->height <= 0 ? kClientHeight : desc->height;

    if (videoAvailable()) {
        const int x = desc->x == win::CW_USEDEFAULT ? static_cast<int>(SDL_WINDOWPOS_CENTERED) : desc->x;
        const int y = desc->y == win::CW_USEDEFAULT ? static_cast<int>(SDL_WINDOWPOS_CENTERED) : desc->y;
        window->sdlWindow = SDL_CreateWindow(window->title.c_str(), x, y, window->pixelWidth, window->pixelHeight,
                                             SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!window->sdlWindow) {
            // Registration and record are undone before the fatal error, so nothing is left
            // pointing at a half-made window.
            registeredClasses.erase(className);
            records.pop_back();
            fatalError("Can't create window, %d", 0);
            return nullptr;
        }
        // The window cannot be made smaller than a quarter of the client size in either direction.
        SDL_SetWindowMinimumSize(window->sdlWindow, kClientWidth / 4, kClientHeight / 4);
        createRenderer(window);
    }
    windows.push_back(window);
    if (!firstWindow) firstWindow = window;
    return window;
}

// Calls the window procedure directly and waits for it; a null or destroyed window answers 0
// without a call.
intptr_t sendMessage(GameWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (!window || window->destroyed) return 0;
    return window->procedure(window, message, wParam, lParam);
}

void destroyWindow(GameWindow* window) {
    if (!window || window->destroyed) return;
    // The flag is set before WM_DESTROY is sent, so a handler that sends messages to this window,
    // or destroys it again, finds it already destroyed and does nothing.
    window->destroyed = true;
    window->procedure(window, win::WM_DESTROY, 0, 0);
    if (focusWindow == window) focusWindow = nullptr;
    if (firstWindow == window) firstWindow = nullptr;
    windows.erase(std::remove(windows.begin(), windows.end(), window), windows.end());
    registeredClasses.erase(window->className);
    if (window->texture) SDL_DestroyTexture(window->texture);
    if (window->renderer) SDL_DestroyRenderer(window->renderer);
    if (window->sdlWindow) SDL_DestroyWindow(window->sdlWindow);
    // Messages still queued for it are dropped by the pump.
    window->sdlWindow = nullptr;
    window->renderer = nullptr;
    window->texture = nullptr;
    // The picture's storage is released; the small record is all that stays.
    window->picture.clear();
    window->picture.shrink_to_fit();
}

// WM_CLOSE destroys the window. WM_PAINT empties the update area, so updateWindow does not keep
// sending paints that nobody handles.
intptr_t defaultWindowProcedure(GameWindow* window, uint32_t message, uintptr_t /*wParam*/, intptr_t /*lParam*/) {
    switch (message) {
    case win::WM_CLOSE:
        destroyWindow(window);
        return 0;
    case win::WM_PAINT:
        if (window) window->updateArea = lmfRECT{};
        return 0;
    default:
        return 0;
    }
}

const std::string& windowClassName(GameWindow* window) { return window->className; }
GameWindow* mainWindow() { return firstWindow; }

uint32_t windowSystemId(GameWindow* window) {
    return window && window->sdlWindow ? SDL_GetWindowID(window->sdlWindow) : 0;
}

void setFocusWindow(GameWindow* window) { focusWindow = window; }
GameWindow* focusedWindow() { return focusWindow; }

void setWindowVisible(GameWindow* window, bool show) {
    // Nothing happens when the window is already in the asked state, so no repeated focus messages
    // are posted.
    if (!window || window->destroyed || window->visible == show) return;
    window->visible = show;
    if (window->sdlWindow) {
        if (show) {
            SDL_ShowWindow(window->sdlWindow);
            SDL_RaiseWindow(window->sdlWindow);
        } else {
            SDL_HideWindow(window->sdlWindow);
        }
    }
    if (show) {
        // Showing marks the whole client area for repainting.
        invalidateRect(window, nullptr);
        // Without a window manager (headless) nobody hands out the focus: showing takes it.
        if (!platformBackend().reachesPerson && focusWindow != window) {
            focusWindow = window;
            postMessage(window, win::WM_ACTIVATE, win::WA_ACTIVE, 0);
            postMessage(window, win::WM_SETFOCUS, 0, 0);
        }
    } else if (focusWindow == window) {
        focusWindow = nullptr;
        // Clearing key state means keys held when the focus went are not left down.
        keyStateClear();
        postMessage(window, win::WM_ACTIVATE, win::WA_INACTIVE, 0);
        postMessage(window, win::WM_KILLFOCUS, 0, 0);
    }
}

bool windowVisible(GameWindow* window) { return window && window->visible; }

void showSystemCursor(bool show) {
    systemCursorVisible = show;
    if (videoAvailable()) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

bool systemCursorShown() { return systemCursorVisible; }

void detachInputMethod(GameWindow* /*window*/) {
    if (videoAvailable()) SDL_StopTextInput();
}

// The fullScreen flag changes only after SDL accepts the change. The pixel size is read back
// because desktop full screen changes it. WM_DISPLAYCHANGE reports 24 and the client size either
// way, and the window is presented again at its new size.
bool setFullScreen(GameWindow* window, bool fullScreen) {
    if (!window || window->destroyed) return false;
    if (window->sdlWindow &&
        SDL_SetWindowFullscreen(window->sdlWindow, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        debugTrace("setFullScreen: %s", SDL_GetError());
        return false;
    }
    window->fullScreen = fullScreen;
    if (window->sdlWindow) SDL_GetWindowSize(window->sdlWindow, &window->pixelWidth, &window->pixelHeight);
    postMessage(window, win::WM_DISPLAYCHANGE, 24, makePointParam(kClientWidth, kClientHeight));
    presentWindow(window);
    return true;
}

bool isFullScreen(GameWindow* window) { return window && window->fullScreen; }

void windowPixelSize(GameWindow* window, int32_t* width, int32_t* height) {
    // The cached size is refreshed from SDL when there is an SDL window; without one, the last
    // size set is reported.
    if (window && window->sdlWindow) SDL_GetWindowSize(window->sdlWindow, &window->pixelWidth, &window->pixelHeight);
    *width = window ? window->pixelWidth : 0;
    *height = window ? window->pixelHeight : 0;
}

void resizeWindow(GameWindow* window, int32_t width, int32_t height) {
    // Zero or negative sizes are ignored.
    if (!window || window->destroyed || width <= 0 || height <= 0) return;
    window->pixelWidth = width;
    window->pixelHeight = height;
    if (window->sdlWindow) SDL_SetWindowSize(window->sdlWindow, width, height);
    presentWindow(window);
}

void moveWindow(GameWindow* window, int32_t x, int32_t y) {
    if (window && !window->destroyed && window->sdlWindow) SDL_SetWindowPosition(window->sdlWindow, x, y);
}

// The client size is the answer when there is no video or the display mode cannot be read.
void desktopSize(int32_t* width, int32_t* height) {
    *width = kClientWidth;
    *height = kClientHeight;
    SDL_DisplayMode mode;
    if (videoAvailable() && SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        *width = mode.w;
        *height = mode.h;
    }
}

void setCursorPosition(int32_t x, int32_t y) {
    cursorX = x;
    cursorY = y;
}

void cursorPosition(int32_t* x, int32_t* y) {
    *x = cursorX;
    *y = cursorY;
    // With a real pointer outside the window the last motion inside is stale: ask the desktop.
    if (!platformBackend().reachesPerson || !firstWindow || !firstWindow->sdlWindow) return;
    if (SDL_GetMouseFocus() == firstWindow->sdlWindow) return;
    int globalX = 0, globalY = 0, windowX = 0, windowY = 0, width = 0, height = 0;
    SDL_GetGlobalMouseState(&globalX, &globalY);
    SDL_GetWindowPosition(firstWindow->sdlWindow, &windowX, &windowY);
    SDL_GetWindowSize(firstWindow->sdlWindow, &width, &height);
    // The mapped point can lie outside the client area, including negative values, when the
    // pointer is outside the window.
    mapWindowToClient(width, height, globalX - windowX, globalY - windowY, x, y);
}

// The largest area with the client's aspect ratio, centred in the window. With the 800 x 600
// client and a 1000 x 600 window: 1000 x 600 = 600000 is more than 600 x 800 = 480000, so width
// becomes 800 and left 100, giving {100, 0, 900, 600}. A zero or negative size gives an empty
// area.
lmfRECT pictureArea(int32_t windowWidth, int32_t windowHeight) {
    if (windowWidth <= 0 || windowHeight <= 0) return lmfRECT{};
    int64_t width = windowWidth;
    int64_t height = windowHeight;
    if (width * kClientHeight <= height * kClientWidth) {
        height = width * kClientHeight / kClientWidth;  // bars above and below
    } else {
        width = height * kClientWidth / kClientHeight;  // bars left and right
    }
    const auto left = static_cast<int32_t>((windowWidth - width) / 2);
    const auto top = static_cast<int32_t>((windowHeight - height) / 2);
    return lmfRECT{left, top, left + static_cast<int32_t>(width), top + static_cast<int32_t>(height)};
}

// With an empty picture area the point is passed through unchanged. Example: a 1600 x 1200 window
// fills the area; x = 801 gives 801 x 800 / 1600 = 400.5, floored to 400, and x = -1 gives -0.5,
// floored to -1.
void mapWindowToClient(int32_t windowWidth, int32_t windowHeight, int32_t x, int32_t y, int32_t* clientX,
                       int32_t* clientY) {
    const lmfRECT area = pictureArea(windowWidth, windowHeight);
    if (rectIsEmpty(area)) {
        *clientX = x;
        *clientY = y;
        return;
    }
    *clientX = floorDivide(static_cast<int64_t>(x - area.left) * kClientWidth, area.right - area.left);
    *clientY = floorDivide(static_cast<int64_t>(y - area.top) * kClientHeight, area.bottom - area.top);
}

// A null rect means the whole client area. The area is clipped to the client and added to the
// pending update area.
void invalidateRect(GameWindow* window, const lmfRECT* rect) {
    if (!window || window->destroyed) return;
    const lmfRECT whole{0, 0, kClientWidth, kClientHeight};
    window->updateArea = rectUnion(window->updateArea, clipToClient(rect ? *rect : whole));
}

bool getUpdateRect(GameWindow* window, lmfRECT* rect) {
    if (!window) return false;
    if (rect) *rect = window->updateArea;
    return !rectIsEmpty(window->updateArea);
}

void updateWindow(GameWindow* window) {
    if (!window || window->destroyed || rectIsEmpty(window->updateArea)) return;
    sendMessage(window, win::WM_PAINT, 0, 0);
}

// The pending update area is handed out and emptied, so invalidations made during the paint wait
// for the next one. Each window has one PaintTarget, reused by every paint.
PaintTarget* beginPaint(GameWindow* window, lmfRECT* paintRect) {
    if (!window) return nullptr;
    PaintTarget* dc = &window->paintTarget;
    dc->window = window;
    dc->drew = false;
    if (paintRect) *paintRect = window->updateArea;
    window->updateArea = lmfRECT{};
    return dc;
}

void endPaint(GameWindow* window, PaintTarget* dc) {
    // The window is presented only if blitBits drew through this target.
    if (dc && dc->drew && window) presentWindow(window);
    if (dc) dc->drew = false;
}

// Unlike beginPaint, this leaves the update area alone.
PaintTarget* getPaintTarget(GameWindow* window) {
    if (!window || window->destroyed) return nullptr;
    window->paintTarget.window = window;
    window->paintTarget.drew = false;
    return &window->paintTarget;
}

void releasePaintTarget(GameWindow* window, PaintTarget* dc) { endPaint(window, dc); }

// The source is 24-bit with rows stored bottom-up, 3 bytes per pixel. The area is clipped to the
// client and to the source size, rows are widened into the picture, and the changed area is added
// to textureStale. Nothing is shown until a present.
void blitBits(PaintTarget* dc, const lmfRECT& area, const uint8_t* bits, int32_t width, int32_t height,
                 int32_t stride) {
    if (!dc || !dc->window || !bits) return;
    GameWindow* window = dc->window;
    lmfRECT clipped = clipToClient(area);
    clipped.right = std::min(clipped.right, width);
    clipped.bottom = std::min(clipped.bottom, height);
    if (rectIsEmpty(clipped)) return;
    const PixelKernels& kernels = activeKernels();
    for (int32_t y = clipped.top; y < clipped.bottom; ++y) {
        // Rows are flipped: with height 600, client row 0 reads source row 599.
        const uint8_t* source = bits + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(stride) +
                                static_cast<size_t>(clipped.left) * 3;
        kernels.widenRow24(window->picture.data() + static_cast<size_t>(y) * kClientWidth + clipped.left, source,
                           clipped.right - clipped.left);
    }
    window->textureStale = rectUnion(window->textureStale, clipped);
    dc->drew = true;
}

const uint32_t* windowPicture(GameWindow* window) { return window ? window->picture.data() : nullptr; }

namespace {

// Draws the picture scaled and letterboxed into the renderer's back buffer.
void renderPicture(GameWindow* window) {
    // Only the stale rectangle is uploaded. The pitch is a whole picture row of 4-byte pixels, so
    // the rectangle's rows are found inside the full picture.
    if (!rectIsEmpty(window->textureStale)) {
        const lmfRECT& stale = window->textureStale;
        const SDL_Rect rect{stale.left, stale.top, stale.right - stale.left, stale.bottom - stale.top};
        SDL_UpdateTexture(window->texture, &rect,
                          window->picture.data() + static_cast<size_t>(stale.top) * kClientWidth + stale.left,
                          kClientWidth * 4);
        window->textureStale = lmfRECT{};
    }
    // The whole output is ours: a viewport left from an earlier window size would shift and
    // stretch the picture until the renderer hears of the change.
    SDL_RenderSetViewport(window->renderer, nullptr);
    int outputWidth = 0, outputHeight = 0;
    SDL_GetRendererOutputSize(window->renderer, &outputWidth, &outputHeight);
    const lmfRECT area = pictureArea(outputWidth, outputHeight);
    const SDL_Rect target{area.left, area.top, area.right - area.left, area.bottom - area.top};
    // Clearing to black before the copy makes the letterbox bars black.
    SDL_SetRenderDrawColor(window->renderer, 0, 0, 0, 255);
    SDL_RenderClear(window->renderer);
    SDL_RenderCopy(window->renderer, window->texture, nullptr, &target);
}

}  // namespace

// Reads back the letterboxed output at the renderer's output size, which need not be the client
// size. The high byte is masked off to give 0x00RRGGBB. The frame is presented whether or not the
// read succeeded.
bool captureWindow(GameWindow* window, std::vector<uint32_t>& pixels, int32_t* width, int32_t* height) {
    if (!window || !window->renderer || !window->texture) return false;
    renderPicture(window);
    int outputWidth = 0, outputHeight = 0;
    SDL_GetRendererOutputSize(window->renderer, &outputWidth, &outputHeight);
    if (outputWidth <= 0 || outputHeight <= 0) return false;
    pixels.assign(static_cast<size_t>(outputWidth) * static_cast<size_t>(outputHeight), 0);
    const bool read = SDL_RenderReadPixels(window->renderer, nullptr, SDL_PIXELFORMAT_RGB888, pixels.data(),
                                           outputWidth * 4) == 0;
    // Presenting after the read means the read sees the back buffer just drawn.
    SDL_RenderPresent(window->renderer);
    for (uint32_t& pixel : pixels) pixel &= 0x00FFFFFF;
    *width = outputWidth;
    *height = outputHeight;
    return read;
}

// The previous hook is returned, so a caller can put it back or chain to it.
PresentHook setPresentHook(PresentHook hook) {
    const PresentHook previous = presentHook;
    presentHook = hook;
    return previous;
}

// A hidden or minimised window with a renderer returns before the hook runs. A window without a
// renderer, as when headless, still runs the hook.
void presentWindow(GameWindow* window) {
    if (!window) return;
    if (window->renderer && window->texture) {
        // Nobody sees a hidden or minimised window: what changed waits in the stale area until the
        // window is shown again (its expose presents it).
        if (window->sdlWindow && (SDL_GetWindowFlags(window->sdlWindow) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)))
            return;
        renderPicture(window);
        SDL_RenderPresent(window->renderer);
    }
    if (presentHook) presentHook();
}
