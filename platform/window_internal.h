// The window record shared by the window, the presenter and the event pump.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/window.h"

struct PaintTarget {
    GameWindow* window = nullptr;
    bool drew = false;
};

struct GameWindow {
    std::string className;
    std::string title;
    WindowProcedure procedure = nullptr;
    SDL_Window* sdlWindow = nullptr;  // null when video is unavailable: the window is only memory
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    bool visible = false;
    bool fullScreen = false;
    bool destroyed = false;
    lmfRECT updateArea;            // pending paint area
    std::vector<uint32_t> picture;    // 800 x 600, 0x00RRGGBB, top-down: what is on screen
    lmfRECT textureStale;          // area of picture not yet copied to the texture
    int32_t pixelWidth = kClientWidth;   // the real window's size
    int32_t pixelHeight = kClientHeight;
    PaintTarget paintTarget;                // handed out by beginPaint
};

// The SDL video subsystem, started with the platform back end; false when no video driver works
// (the windows then live in memory only).
bool videoAvailable();
// The window whose SDL id this is, or null.
GameWindow* windowFromSdlId(uint32_t id);
// Copies stale picture areas to the texture and shows the picture scaled and letterboxed.
void presentWindow(GameWindow* window);
// Focus bookkeeping done by the pump.
void setFocusWindow(GameWindow* window);
// Every live window (for WM_PAINT generation).
std::vector<GameWindow*>& liveWindows();
// Controller and touch events go to the controller translation; false for any other event.
bool translateControllerEvent(const SDL_Event& event);
// Cursor position in client coordinates as last seen by the pump (or set by test input).
void setCursorPosition(int32_t x, int32_t y);
