// The game window: creation, the window procedure, focus, painting and the presenter.
//
// The client area is a logical 800 x 600 picture. The real window may be any size (resized or
// desktop full screen): the picture is scaled to fit with black bars, and mouse positions are
// mapped back to logical client coordinates. Screen coordinates are client coordinates here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "res/rect.h"

inline constexpr int32_t kClientWidth = 800;
inline constexpr int32_t kClientHeight = 600;

using WindowProcedure = intptr_t (*)(GameWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Window style bits and defaults the engine uses.
namespace win {
inline constexpr uint32_t WS_OVERLAPPEDWINDOW = 0x00CF0000;
inline constexpr uint32_t WS_POPUP = 0x80000000;
inline constexpr int32_t CW_USEDEFAULT = static_cast<int32_t>(0x80000000);
inline constexpr intptr_t COLOR_WINDOW_BRUSH = 6;
}  // namespace win

// The window description: class fields, then window fields, in this order.
struct WindowDesc {
    uint32_t classStyle = 0;
    WindowProcedure windowProcedure = nullptr;
    int32_t classExtraBytes = 0;
    int32_t windowExtraBytes = 0;
    uintptr_t instance = 0;
    intptr_t icon = 0;
    intptr_t cursor = 0;
    intptr_t backgroundBrush = 0;
    const char* menuName = nullptr;
    const char* className = nullptr;  // null: the generated "lmf/%x/%x/%x" name
    intptr_t smallIcon = 0;
    uint32_t extendedStyle = 0;
    const char* title = nullptr;  // UTF-8
    uint32_t style = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;  // client size; CW_USEDEFAULT gives 800 x 600
    int32_t height = 0;
    GameWindow* parent = nullptr;
    intptr_t menu = 0;
    void* creationParameter = nullptr;
};

void lmfWindowDefaults(WindowDesc* desc);
// Creates (hidden) the window; failures go to fatalError. The first window created becomes the
// main window.
GameWindow* lmfCreateWindow(const WindowDesc* desc);
// Sends WM_DESTROY to the window procedure and closes the window.
void destroyWindow(GameWindow* window);
// The default processing: WM_CLOSE destroys the window, WM_PAINT validates it.
intptr_t defaultWindowProcedure(GameWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Calls the window procedure at once.
intptr_t sendMessage(GameWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// The class name the window was registered with (its identity).
const std::string& windowClassName(GameWindow* window);
GameWindow* mainWindow();
// The id of the SDL window behind it (0 when the window exists only in memory).
uint32_t windowSystemId(GameWindow* window);

void setWindowVisible(GameWindow* window, bool show);
bool windowVisible(GameWindow* window);
// The window with the keyboard focus, or null.
GameWindow* focusedWindow();
// Shows or hides the system mouse pointer over the window.
void showSystemCursor(bool show);
bool systemCursorShown();
// Stops any input method from opening over the window.
void detachInputMethod(GameWindow* window);

// Desktop full screen with the picture scaled, or back to the window; true when the switch
// took effect. A WM_DISPLAYCHANGE is posted after a successful switch.
bool setFullScreen(GameWindow* window, bool fullScreen);
bool isFullScreen(GameWindow* window);
// The real window's size in pixels (what the picture is scaled to).
void windowPixelSize(GameWindow* window, int32_t* width, int32_t* height);
// Resizes the real window (the logical client stays 800 x 600).
void resizeWindow(GameWindow* window, int32_t width, int32_t height);
// Moves the real window's top-left corner on the desktop.
void moveWindow(GameWindow* window, int32_t x, int32_t y);
// The desktop's size.
void desktopSize(int32_t* width, int32_t* height);

// The cursor position in client coordinates (GetCursorPos and ScreenToClient in one).
void cursorPosition(int32_t* x, int32_t* y);

// Maps a point in a window of the given pixel size to logical client coordinates, undoing the
// scaling and the black bars; points on the bars map outside 0..800 x 0..600.
void mapWindowToClient(int32_t windowWidth, int32_t windowHeight, int32_t x, int32_t y, int32_t* clientX,
                       int32_t* clientY);
// The area of a window of the given pixel size that shows the picture.
lmfRECT pictureArea(int32_t windowWidth, int32_t windowHeight);

// Painting. Invalidation adds to the window's update area (null: the whole client); when the area
// is not empty the pump hands out WM_PAINT once the queue is empty, and updateWindow sends it
// at once.
void invalidateRect(GameWindow* window, const lmfRECT* rect);
bool getUpdateRect(GameWindow* window, lmfRECT* rect);
void updateWindow(GameWindow* window);

// The paint target handed to the paint handler.
struct PaintTarget;
// Takes the update area (and validates it) and returns the target for drawing it.
PaintTarget* beginPaint(GameWindow* window, lmfRECT* paintRect);
// Shows what was drawn since beginPaint.
void endPaint(GameWindow* window, PaintTarget* dc);
// A paint target outside painting (the update area is left alone); releasePaintTarget shows what was
// drawn.
PaintTarget* getPaintTarget(GameWindow* window);
void releasePaintTarget(GameWindow* window, PaintTarget* dc);
// Copies area of a 24-bit picture (blue, green, red; rows bottom-up, stride bytes apart, of the
// given size) to the same place of the window.
void blitBits(PaintTarget* dc, const lmfRECT& area, const uint8_t* bits, int32_t width, int32_t height,
                 int32_t stride);

// Reads back what the real window shows: the scaled picture with its bars, 0x00RRGGBB rows
// top-down, at the renderer's output size. False when the window has no renderer (headless).
bool captureWindow(GameWindow* window, std::vector<uint32_t>& pixels, int32_t* width, int32_t* height);

// Called after every present of a window's picture (shown on the display, or kept in memory
// when there is no display); null (the default) for none. Returns the hook it replaces.
using PresentHook = void (*)();
PresentHook setPresentHook(PresentHook hook);

// The window's picture as presented: 800 x 600 pixels 0x00RRGGBB, rows top-down.
const uint32_t* windowPicture(GameWindow* window);
